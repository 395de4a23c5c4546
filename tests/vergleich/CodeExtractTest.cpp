/*
 * Table-driven test of ExtractFunction: each case gives source text and a signature, then either
 * the exact text that must be cut out or a fragment of the reason that must be given on refusal.
 * The single test walks the table, calls ExtractFunction with a fresh error string and checks one
 * of the two outcomes. The cases cover leading comments, braces inside strings, characters,
 * comments and raw strings, digit separators, declarations against definitions, names sharing a
 * prefix, duplicates and bodies that never close.
 */
#include <gtest/gtest.h>

#include <string>

#include "vergleich/CodeExtract.h"

using zandrel::vergleich::ExtractFunction;

namespace {

// The name is only used for SCOPED_TRACE, so a failure reports which case broke.
struct Case {
    const char* name;
    const char* source;
    const char* signature;
    const char* expected;  // nullptr: refused
    const char* error;     // part of the reason when refused
};

// As the expected texts show, a cut keeps the original indentation and any comment or template
// lines directly above the head, ends at the closing brace (or its semicolon for a class) and
// carries no trailing newline.
const Case kCases[] = {
    {"with the comment above it",
     "int a;\n\n// Adds.\n// Twice.\nint Add(int x) {\n    return x + x;\n}\n\nint b;\n", "int Add(int x)",
     "// Adds.\n// Twice.\nint Add(int x) {\n    return x + x;\n}", nullptr},
    {"a blank line parts the comment from it", "// Not its.\n\nvoid F() {}\n", "void F()", "void F() {}",
     nullptr},
    {"indented, its brace on the next line", "namespace n {\n    void F()\n    {\n        g();\n    }\n}\n",
     "void F()", "    void F()\n    {\n        g();\n    }", nullptr},
    {"braces in strings, characters and comments",
     "void F() {\n    s = \"}\\\"}\";\n    c = '}';\n    d = '\\'';\n    // }\n    /* } { */\n}\nvoid G() "
     "{}\n",
     "void F()", "void F() {\n    s = \"}\\\"}\";\n    c = '}';\n    d = '\\'';\n    // }\n    /* } { */\n}",
     nullptr},
    {"a raw string with a brace", "void F() {\n    s = R\"x(}\")x\";\n}\nvoid G() {}\n", "void F()",
     "void F() {\n    s = R\"x(}\")x\";\n}", nullptr},
    {"digit separators are no character literals", "void F() {\n    n = 1'000'000;\n    c = '{';\n}\n",
     "void F()", "void F() {\n    n = 1'000'000;\n    c = '{';\n}", nullptr},
    {"the definition, not the declaration", "void F();\nvoid F() {\n    x();\n}\n", "void F()",
     "void F() {\n    x();\n}", nullptr},
    {"its head over two lines, a template line above it",
     "// Loops.\ntemplate <class B>\nvoid For(int a,\n         B&& b) {\n    b(a);\n}\n", "void For(int a,",
     "// Loops.\ntemplate <class B>\nvoid For(int a,\n         B&& b) {\n    b(a);\n}", nullptr},
    {"a const member, a class", "int X::Get() const {\n    return m;\n}\nclass Y {\n    int m;\n};\n",
     "class Y", "class Y {\n    int m;\n};", nullptr},
    {"a declaration over two lines is none", "void For(int a,\n         int b);\n", "void For(int a,",
     nullptr, "no definition"},
    {"a longer name that begins the same", "void Fx() {}\nvoid F() {}\n", "void F", "void F() {}", nullptr},
    {"a call of the same name is no definition", "void G() {\n    F();\n}\nvoid F() {\n}\n", "F()", nullptr,
     "no definition"},
    {"missing", "void G() {}\n", "void F()", nullptr, "no definition"},
    {"defined twice", "void F() {}\nvoid F() {}\n", "void F()", nullptr, "2 definitions"},
    {"a body that never closes", "void F() {\n    if (x) {\n}\n", "void F()", nullptr, "does not close"},
    {"a string that never closes", "void F() {\n    s = \"}\n", "void F()", nullptr, "does not close"},
};

}  // namespace

TEST(ExtractFunction, CutsTheDefinitionWithItsCommentOrSaysWhyNot) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::string error;
        // The error string is declared per case, so a message from an earlier case cannot satisfy
        // a later check.
        const auto text = ExtractFunction(c.source, c.signature, error);
        if (c.expected != nullptr) {
            // A failed ASSERT returns from the whole test, so the cases after it are not run.
            ASSERT_TRUE(text.has_value()) << error;
            EXPECT_EQ(*text, c.expected);
        } else {
            EXPECT_FALSE(text.has_value()) << *text;
            // Only a substring is matched, so the reason may carry more detail than the fragment
            // in the table.
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        }
    }
}

#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zandrel::vergleich {

/// Cuts the definition of one function or class out of a C++ source text:
/// the line that begins (after its indentation) with `signature` and whose
/// head goes on to a body, over further lines if need be (a declaration or a
/// call ends with ';' first; a longer name that begins the same is another
/// one), the `template` lines and then the `//` comment lines directly above
/// it, and every line up to the one with the brace that closes the body.
/// Braces in comments and in string, character and raw string literals do
/// not count. The text comes back as whole lines joined by '\n', without a
/// newline at the end. Nothing, with the reason in error, when the signature
/// does not begin exactly one definition or its body never closes.
std::optional<std::string> ExtractFunction(std::string_view source, std::string_view signature,
                                           std::string& error);

}  // namespace zandrel::vergleich

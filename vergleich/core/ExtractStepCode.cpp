// zandrel-step-code: cuts each step's functions out of the source files at
// build time, so the comparison window shows the code that is compiled.
// Usage: zandrel-step-code LIST ROOT OUTPUT
// LIST has lines "step | file | signature" and "uses STEP STEP ... | file |
// signature" (files from ROOT; # starts a comment); OUTPUT gets one
// CodePiece initialiser per step a line names. OUTPUT is only rewritten when
// its text changes.
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "vergleich/CodeExtract.h"

namespace {

std::string Trimmed(const std::string& text) {
    const auto begin = text.find_first_not_of(" \t\r");
    if (begin == std::string::npos) return {};
    return text.substr(begin, text.find_last_not_of(" \t\r") - begin + 1);
}

bool Read(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    text = bytes.str();
    return static_cast<bool>(in) || in.eof();
}

std::string Quoted(const std::string& text) {
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

// A raw string literal whose delimiter the text does not contain.
std::string Raw(const std::string& text) {
    std::string delimiter = "code";
    for (int n = 0; text.find(")" + delimiter + "\"") != std::string::npos; ++n) {
        delimiter = "code" + std::to_string(n);
    }
    return "R\"" + delimiter + "(" + text + ")" + delimiter + "\"";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: zandrel-step-code LIST ROOT OUTPUT\n");
        return 2;
    }
    const std::string list = argv[1], root = argv[2], output = argv[3];
    std::string listText;
    if (!Read(list, listText)) {
        std::fprintf(stderr, "zandrel-step-code: cannot read %s\n", list.c_str());
        return 1;
    }
    std::map<std::string, std::string> sources;
    std::string generated = "// Made by zandrel-step-code from " + list + "; do not edit.\n";
    std::istringstream lines(listText);
    int number = 0;
    for (std::string line; std::getline(lines, line);) {
        ++number;
        line = Trimmed(line);
        if (line.empty() || line[0] == '#') continue;
        const auto bar1 = line.find('|');
        const auto bar2 = bar1 == std::string::npos ? bar1 : line.find('|', bar1 + 1);
        if (bar2 == std::string::npos) {
            std::fprintf(stderr, "%s:%d: expected \"step | file | signature\"\n", list.c_str(), number);
            return 1;
        }
        std::istringstream steps(Trimmed(line.substr(0, bar1)));
        std::vector<std::string> names;
        for (std::string name; steps >> name;) names.push_back(name);
        const bool helper = !names.empty() && names.front() == "uses";
        if (helper) names.erase(names.begin());
        if (names.empty() || (!helper && names.size() > 1)) {
            std::fprintf(stderr, "%s:%d: expected one step, or \"uses\" and the steps\n", list.c_str(),
                         number);
            return 1;
        }
        const std::string file = Trimmed(line.substr(bar1 + 1, bar2 - bar1 - 1));
        const std::string signature = Trimmed(line.substr(bar2 + 1));
        if (!sources.count(file) && !Read(root + "/" + file, sources[file])) {
            std::fprintf(stderr, "%s:%d: cannot read %s\n", list.c_str(), number, file.c_str());
            return 1;
        }
        std::string error;
        const auto text = zandrel::vergleich::ExtractFunction(sources[file], signature, error);
        if (!text) {
            std::fprintf(stderr, "%s:%d: %s: %s\n", list.c_str(), number, file.c_str(), error.c_str());
            return 1;
        }
        for (const std::string& step : names) {
            generated += "{" + Quoted(step) + ", " + Quoted(file) + ", " + Quoted(signature) + ", " +
                         Raw(*text) + (helper ? ", true},\n" : ", false},\n");
        }
    }
    std::string old;
    if (Read(output, old) && old == generated) return 0;
    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    out << generated;
    out.close();
    if (!out) {
        std::fprintf(stderr, "zandrel-step-code: cannot write %s\n", output.c_str());
        return 1;
    }
    return 0;
}

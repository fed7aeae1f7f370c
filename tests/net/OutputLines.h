#ifndef KESTRIX_TESTS_NET_OUTPUTLINES_H
#define KESTRIX_TESTS_NET_OUTPUTLINES_H

#include <regex>
#include <string>
#include <vector>

// An operation's output split at its CR LF line ends.
inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
        lines.push_back(text.substr(start, end - start));
    }
    lines.push_back(text.substr(start));
    return lines;
}

// An address as a regular expression that matches it alone.
inline std::string Literal(const std::string& address) {
    return std::regex_replace(address, std::regex(R"(\.)"), R"(\.)");
}

#endif

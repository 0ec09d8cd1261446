#pragma once
// "--help" and "--version": what every command-line tool answers on standard
// output before doing anything else. Any other command line is left to the
// settings loader and the transfer parser, whose messages stay as they are.
#include <optional>
#include <string>
#include <vector>

// The text to print for arguments asking for help or the version, or nothing
// when they ask for neither ("--help" wins when both are given).
std::optional<std::string> ProgramInfoAnswer(const std::vector<std::string> &arguments);

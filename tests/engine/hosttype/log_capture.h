#pragma once
#include <string>
#include <vector>

// Every text logged by the code under test, in order.
extern std::vector<std::string> capturedLog;

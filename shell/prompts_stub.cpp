// Stands in until the prompt dialogs exist: every prompt is cancelled.
#include "shell/prompts.h"

std::string promptAnswer;
int helpTopic = 0;

int PromptForText(std::string *, const char *, ...) { helpTopic = 0; return 0; }
int PromptForPassword(std::string *, const char *, ...) { helpTopic = 0; return 0; }
int PromptFromList(const std::string &, const char *, ...) { helpTopic = 0; return 0; }

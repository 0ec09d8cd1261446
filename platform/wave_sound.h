#pragma once
// Wave files played in the background.
#include <string>

// True when the file begins as a wave file does: a RIFF header of type WAVE.
bool LooksLikeWaveFile(const std::string &path);

// Starts playing a wave file and returns at once; the playing never holds the
// caller up. False when the file is not a wave file or this build has no sound
// system, so the caller can beep instead. Without a sound device nothing is
// heard and nothing fails.
bool PlayWaveFileAsync(const std::string &path);

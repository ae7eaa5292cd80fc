#pragma once
// The speech object `Voice` the platform offers: SAPI 5's SpVoice on Windows, the espeak-ng speaker
// program elsewhere (EspeakVoice.h).

#include <memory>

#include "chat/SpeechVoice.h"

// A new voice, or null when the platform has none (then nothing is said). Runs on the window thread.
std::unique_ptr<SpeechVoice> StartSystemVoice();

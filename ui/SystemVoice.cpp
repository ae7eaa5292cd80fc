#include "ui/SystemVoice.h"

#ifdef _WIN32

#include <windows.h>
// windows.h first: sapi.h needs its types.
#include <sapi.h>

#include <string>
#include <utility>

#include "common/Windows1252.h"

namespace {

// SAPI 5's SpVoice through its COM interface ISpVoice, whose Speak flags are the ones SpeechVoice takes
// (SPF_ASYNC is 1, SPF_PURGEBEFORESPEAK 2) and whose rate is the same -10..10 scale. Every sentence is
// spoken in the background, so the window thread never waits for speech, and as plain text: a line
// from the shared brain is never read as SAPI's XML markup. A voice that fails (no audio device, no
// engine, a stub as under wine) says nothing: its results are not errors for the chat.
//
// Lives on the thread that created it (COM's apartment of the window thread).
class SapiVoice final : public SpeechVoice {
 public:
  static std::unique_ptr<SapiVoice> Start() {
    // Qt has made the window thread a single-threaded apartment already; joining it again only
    // counts a reference, to be given back at the end. Another mode is left as it is.
    const HRESULT joined = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const bool mustUninitialize = SUCCEEDED(joined);
    ISpVoice* voice = nullptr;
    if (FAILED(CoCreateInstance(CLSID_SpVoice, nullptr, CLSCTX_ALL, IID_ISpVoice,
                                reinterpret_cast<void**>(&voice))) ||
        voice == nullptr) {
      if (mustUninitialize) CoUninitialize();
      return nullptr;
    }
    return std::unique_ptr<SapiVoice>(new SapiVoice(voice, mustUninitialize));
  }

  SapiVoice(const SapiVoice&) = delete;
  SapiVoice& operator=(const SapiVoice&) = delete;

  // Silences what is still being spoken.
  ~SapiVoice() override {
    voice_->Speak(nullptr, SPF_ASYNC | SPF_PURGEBEFORESPEAK, nullptr);
    voice_->Release();
    if (mustUninitialize_) CoUninitialize();
  }

  void SetRate(int rate) override { voice_->SetRate(rate); }

  void Speak(const std::string& text, int flags) override {
    DWORD sapiFlags = SPF_ASYNC | SPF_IS_NOT_XML;
    if ((flags & kPurgeBeforeSpeak) != 0) sapiFlags |= SPF_PURGEBEFORESPEAK;
    if (text.empty()) {
      // Only silencing has a meaning without text.
      if ((flags & kPurgeBeforeSpeak) != 0) voice_->Speak(nullptr, sapiFlags, nullptr);
      return;
    }
    voice_->Speak(Wide(text).c_str(), sapiFlags, nullptr);
  }

 private:
  SapiVoice(ISpVoice* voice, bool mustUninitialize) : voice_(voice), mustUninitialize_(mustUninitialize) {}

  static std::wstring Wide(const std::string& cp1252) {
    const std::string utf8 = Windows1252ToUtf8(cp1252);
    const int length =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
    if (length > 0) {
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
    }
    return wide;
  }

  ISpVoice* voice_;  // owned: one reference
  bool mustUninitialize_;
};

}  // namespace

std::unique_ptr<SpeechVoice> StartSystemVoice() {
  return SapiVoice::Start();
}

#else

#include "ui/EspeakVoice.h"

std::unique_ptr<SpeechVoice> StartSystemVoice() {
  return EspeakVoice::Start();
}

#endif

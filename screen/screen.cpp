/*
 * Holds the state that the line editor shares with its callers, copies the text page out and back,
 * and sounds the speaker. There is one saved page: a second save replaces the first, and a restore
 * before any save writes zero bytes. Both directions look up the video buffer first, so the
 * pointer they copy through is fresh.
 */
#include "screen/screen.h"

#include "platform/console/bios.h"
#include "platform/console/console.h"
#include "platform/text/box_chars.h"
#include "screen/screen_internal.h"

#include <cstring>

namespace screen {

std::array<EditLine, EditLines> EditBuffer;
bool DisplayOnly = false;
unsigned char EditKey = 0;
std::uint8_t EditState = 0;
bool HitTop = false;
bool HitBottom = false;

std::array<std::uint8_t, platform::TextPageBytes> SavedScreen{};
std::uint16_t VideoSeg = 0;
std::uint16_t VideoOfs = 0;
std::uint8_t* ScreenPtr = nullptr;

void ClearEditBuffer() {
    for (EditLine& line : EditBuffer) line.clear();
}

void FindVideoBuffer() {
    platform::VideoBuffer found = platform::FindVideoBuffer();
    VideoSeg = found.segment;
    VideoOfs = found.offset;
    ScreenPtr = found.memory;
}

void SaveScreen() {
    FindVideoBuffer();
    std::memcpy(SavedScreen.data(), ScreenPtr, SavedScreen.size());
}

void RestoreScreen() {
    FindVideoBuffer();
    std::memcpy(ScreenPtr, SavedScreen.data(), SavedScreen.size());
}

void PlayTones(const ToneSignal& signal) {
    for (unsigned tone : signal.hertz) {
        // A signal of fewer tones ends here: BeepTone gives only 220, and the language sets the
        // other two to 0.
        if (tone == 0) break;
        platform::Sound(tone);
        platform::Delay(signal.milliseconds);
    }
    // The tone would otherwise go on after the last delay.
    platform::NoSound();
}

void Beep() { PlayTones(BeepTone); }

void DrawDoubleBox(std::uint8_t Left, std::uint8_t Top, std::uint8_t Right, std::uint8_t Bottom) {
    using namespace platform;
    static constexpr FrameCharacters Double{
        DoubleTopLeft, DoubleHorizontal, DoubleTopRight, DoubleVertical, DoubleBottomLeft, DoubleBottomRight, 0, 0};
    platform::DrawFrame(Left, Top, Right, Bottom, Double);
}

}  // namespace screen

#include "platform/terminal/terminal_keys.h"

#include "platform/console/dos_keys.h"
#include "platform/text/cp437.h"
#include "platform/text/text.h"

namespace platform {

namespace {

enum class Key { None, Up, Down, Right, Left, Home, End, Ins, Del, PgUp, PgDn, F1 };

// Scan codes of the editing keys: plain, and with Ctrl.
struct EditingScans {
    std::uint8_t plain, ctrl;
};

EditingScans ScansOf(Key key) {
    switch (key) {
    case Key::Up: return {ScanUp, ScanCtrlUp};
    case Key::Down: return {ScanDown, ScanCtrlDown};
    case Key::Right: return {ScanRight, ScanCtrlRight};
    case Key::Left: return {ScanLeft, ScanCtrlLeft};
    case Key::Home: return {ScanHome, ScanCtrlHome};
    case Key::End: return {ScanEnd, ScanCtrlEnd};
    case Key::Ins: return {ScanIns, ScanCtrlIns};
    case Key::Del: return {ScanDel, ScanCtrlDel};
    case Key::PgUp: return {ScanPgUp, ScanCtrlPgUp};
    case Key::PgDn: return {ScanPgDn, ScanCtrlPgDn};
    default: return {0, 0};
    }
}

// xterm's modifier parameter: 1 + (shift 1, alt 2, ctrl 4).
bool HasCtrl(int modifier) { return modifier > 1 && ((modifier - 1) & 4) != 0; }
bool HasAlt(int modifier) { return modifier > 1 && ((modifier - 1) & 2) != 0; }
bool HasShift(int modifier) { return modifier > 1 && ((modifier - 1) & 1) != 0; }

KeyEvent EditingKey(Key key, bool ctrl) {
    EditingScans scans = ScansOf(key);
    return Extended(ctrl ? scans.ctrl : scans.plain);
}

// Function key n (1..12) with its modifiers.
KeyEvent FunctionKey(int n, int modifier) {
    if (n == 11 || n == 12) {
        std::uint8_t base = static_cast<std::uint8_t>(n == 11 ? ScanF11 : ScanF12);
        if (HasCtrl(modifier)) return Extended(static_cast<std::uint8_t>(base + 4));
        if (HasShift(modifier)) return Extended(static_cast<std::uint8_t>(base + 2));
        return Extended(base);
    }
    std::uint8_t offset = static_cast<std::uint8_t>(n - 1);
    if (HasAlt(modifier)) return Extended(static_cast<std::uint8_t>(ScanAltF1 + offset));
    if (HasCtrl(modifier)) return Extended(static_cast<std::uint8_t>(ScanCtrlF1 + offset));
    if (HasShift(modifier)) return Extended(static_cast<std::uint8_t>(ScanShiftF1 + offset));
    return Extended(static_cast<std::uint8_t>(ScanF1 + offset));
}

// The number before "~" in ESC [ n ~ (VT220, xterm, PuTTY, rxvt, Linux).
bool TildeKey(int n, int modifier, KeyEvent& key) {
    bool ctrl = HasCtrl(modifier);
    switch (n) {
    case 1:
    case 7: key = EditingKey(Key::Home, ctrl); return true;
    case 2: key = EditingKey(Key::Ins, ctrl); return true;
    case 3: key = EditingKey(Key::Del, ctrl); return true;
    case 4:
    case 8: key = EditingKey(Key::End, ctrl); return true;
    case 5: key = EditingKey(Key::PgUp, ctrl); return true;
    case 6: key = EditingKey(Key::PgDn, ctrl); return true;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15: key = FunctionKey(n - 10, modifier); return true;
    case 17:
    case 18:
    case 19:
    case 20:
    case 21: key = FunctionKey(n - 11, modifier); return true;
    case 23:
    case 24: key = FunctionKey(n - 12, modifier); return true;
    default: return false;
    }
}

// A final letter of a CSI or SS3 sequence.
bool LetterKey(char final, int modifier, KeyEvent& key) {
    bool ctrl = HasCtrl(modifier);
    switch (final) {
    case 'A': key = EditingKey(Key::Up, ctrl); return true;
    case 'B': key = EditingKey(Key::Down, ctrl); return true;
    case 'C': key = EditingKey(Key::Right, ctrl); return true;
    case 'D': key = EditingKey(Key::Left, ctrl); return true;
    case 'H': key = EditingKey(Key::Home, ctrl); return true;
    case 'F': key = EditingKey(Key::End, ctrl); return true;
    case 'P': key = FunctionKey(1, modifier); return true;
    case 'Q': key = FunctionKey(2, modifier); return true;
    case 'R': key = FunctionKey(3, modifier); return true;
    case 'S': key = FunctionKey(4, modifier); return true;
    case 'Z': key = Extended(ScanShiftTab); return true;
    // rxvt: shifted arrows ESC [ a..d, Ctrl arrows ESC O a..d.
    case 'a': key = EditingKey(Key::Up, false); return true;
    case 'b': key = EditingKey(Key::Down, false); return true;
    case 'c': key = EditingKey(Key::Right, false); return true;
    case 'd': key = EditingKey(Key::Left, false); return true;
    default: return false;
    }
}

std::uint8_t AltLetterScan(char c) {
    static const char* const rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
    static const std::uint8_t firstScan[] = {16, 30, 44};
    char lower = AsciiLower(c);
    for (int r = 0; r < 3; ++r)
        for (int i = 0; rows[r][i] != '\0'; ++i)
            if (rows[r][i] == lower) return static_cast<std::uint8_t>(firstScan[r] + i);
    return 0;
}

// Alt with the digits 1..9 and 0, which the scan codes count from 1.
constexpr std::uint8_t ScanAlt1 = 120;
constexpr std::uint8_t ScanAlt0 = 129;

bool IsControlCode(unsigned char code) { return code < 0x20 || code == 0x7F; }

// What a reader makes of the bytes at the start of its input: a key, bytes
// that are no key (dropped), or the start of a sequence whose rest has not
// come yet (unfinished). Length is how many bytes the key or drop takes.
enum class Reading { Unfinished, Key, Dropped };

struct Step {
    Reading reading;
    std::size_t length = 0;
    KeyEvent key{};
};

constexpr Step Unfinished() { return {Reading::Unfinished}; }
constexpr Step Dropped(std::size_t length) { return {Reading::Dropped, length}; }
constexpr Step Read(KeyEvent key, std::size_t length) { return {Reading::Key, length, key}; }
// A known key, or dropped bytes when the table had none.
constexpr Step Known(bool known, KeyEvent key, std::size_t length) {
    return known ? Read(key, length) : Dropped(length);
}

struct CsiParameters {
    std::size_t length = 0;  // 0: unfinished
    int params[4] = {0, 0, 0, 0};
    int count = 0;
    char final = 0;
};

// Parameters (digits and ";"), then one final byte.
CsiParameters ReadCsiParameters(std::string_view bytes) {
    CsiParameters csi;
    bool inParam = false;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        char c = bytes[i];
        if (c >= '0' && c <= '9') {
            if (!inParam && csi.count < 4) ++csi.count;
            inParam = true;
            // No key has a number this long; it stays a number that matches none.
            int& param = csi.params[csi.count - 1];
            if (param < 100000) param = param * 10 + (c - '0');
        } else if (c == ';') {
            if (!inParam && csi.count < 4) ++csi.count;
            inParam = false;
        } else if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x3F) {
            // 20h..3Fh above are other parameter or intermediate bytes (private markers).
            csi.final = c;
            csi.length = i + 1;
            return csi;
        }
    }
    return csi;
}

// The key of a whole CSI sequence.
bool CsiKey(const CsiParameters& csi, KeyEvent& key) {
    int modifier = csi.count >= 2 ? csi.params[1] : 1;
    switch (csi.final) {
    case '~': return TildeKey(csi.params[0], modifier, key);
    // rxvt: "^" with Ctrl, "@" with Ctrl+Shift, "$" with Shift.
    case '^':
    case '@': return TildeKey(csi.params[0], 5, key);
    case '$': return TildeKey(csi.params[0], 2, key);
    default: return LetterKey(csi.final, modifier, key);
    }
}

// ESC [ ...: xterm, VT220, rxvt, PuTTY; ESC [ [ A..E, the Linux console's F1..F5.
Step ReadCsi(std::string_view bytes) {
    if (bytes.size() > 2 && bytes[2] == '[') {
        if (bytes.size() < 4) return Unfinished();
        char f = bytes[3];
        return Known(f >= 'A' && f <= 'E', FunctionKey(f - 'A' + 1, 1), 4);
    }
    CsiParameters csi = ReadCsiParameters(bytes.substr(2));
    if (csi.length == 0) return Unfinished();
    KeyEvent key{};
    return Known(CsiKey(csi, key), key, 2 + csi.length);
}

// The key of the final byte of an SS3 sequence.
bool Ss3Key(char f, int modifier, KeyEvent& key) {
    if (f >= 'a' && f <= 'd') {  // rxvt Ctrl+arrows
        key = EditingKey(f == 'a' ? Key::Up : f == 'b' ? Key::Down : f == 'c' ? Key::Right : Key::Left, true);
        return true;
    }
    if ((f == 'C' || f == 'D') && modifier == 1) {
        // PuTTY's Ctrl+Right and Ctrl+Left. The plain arrows never come so:
        // the cursor key mode is reset at start.
        key = EditingKey(f == 'C' ? Key::Right : Key::Left, true);
        return true;
    }
    if (f == 'M') {
        key = KeyEnter;
        return true;
    }
    if (f >= 'p' && f <= 'y') {  // keypad digits in application mode
        key = Ordinary(static_cast<std::uint8_t>('0' + (f - 'p')));
        return true;
    }
    return LetterKey(f, modifier, key);
}

// ESC O, a modifier digit in some of xterm's modes (ESC O 5 P for Ctrl+F1),
// then the final byte.
Step ReadSs3(std::string_view bytes) {
    if (bytes.size() < 3) return Unfinished();
    std::size_t at = 2;
    int modifier = 1;
    if (bytes[at] >= '1' && bytes[at] <= '9' && at + 1 < bytes.size()) {
        modifier = bytes[at] - '0';
        ++at;
    }
    KeyEvent key{};
    return Known(Ss3Key(bytes[at], modifier, key), key, at + 1);
}

// ESC and a letter or digit: Alt with that key; 0 for none.
std::uint8_t AltScan(char c) {
    if (std::uint8_t scan = AltLetterScan(c)) return scan;
    if (c >= '1' && c <= '9') return static_cast<std::uint8_t>(ScanAlt1 + (c - '1'));
    if (c == '0') return ScanAlt0;
    return 0;
}

// ESC: a sequence, Alt with a key, or the Esc key itself.
Step ReadEscape(std::string_view bytes) {
    if (bytes.size() < 2) return Unfinished();
    if (bytes[1] == '[') return ReadCsi(bytes);
    if (bytes[1] == 'O') return ReadSs3(bytes);
    if (std::uint8_t scan = AltScan(bytes[1])) return Read(Extended(scan), 2);
    return Read(KeyEsc, 1);
}

// A typed character as its code page 437 key; one whose glyph stands on a
// control code is no control key.
Step TypedCharacter(std::uint8_t code, std::size_t length) {
    if (code == 0) return Dropped(length);
    return Read(Ordinary(IsControlCode(code) ? TypedControlGlyph : code), length);
}

Step ReadUtf8(std::string_view bytes) {
    std::size_t length = Utf8SequenceLength(static_cast<unsigned char>(bytes[0]));
    if (bytes.size() < length) return Unfinished();
    return TypedCharacter(UnicodeToCp437(DecodeUtf8(bytes.substr(0, length))), length);
}

// The key that the bytes start with.
Step ReadKey(std::string_view bytes, const ScreenCharset& typedIn) {
    unsigned char b = static_cast<unsigned char>(bytes[0]);
    if (b == 0x7F || b == 0x08) return Read(KeyBackspace, 1);
    if (b == 0x1B) return ReadEscape(bytes);
    if (b < 0x80) return Read(Ordinary(b), 1);
    if (!typedIn.Utf8()) return TypedCharacter(typedIn.Typed(b), 1);
    return ReadUtf8(bytes);
}

// No more bytes came in time: an unfinished sequence is the Esc key and
// what follows it; a broken character at the end is dropped.
Step GiveUpWaiting(std::string_view bytes) {
    if (bytes[0] == 0x1B) return Read(KeyEsc, 1);
    return Dropped(bytes.size());
}

}  // namespace

std::size_t ParseTerminalKeys(std::string_view bytes, bool flush, std::vector<KeyEvent>& keys,
                              const ScreenCharset& typedIn) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        Step step = ReadKey(bytes.substr(i), typedIn);
        if (step.reading == Reading::Unfinished) {
            if (!flush) return i;
            step = GiveUpWaiting(bytes.substr(i));
        }
        if (step.reading == Reading::Key) keys.push_back(step.key);
        i += step.length;
    }
    return i;
}

int EscapeDelay(const char* escdelay) {
    if (escdelay == nullptr || *escdelay == '\0') return DefaultEscapeDelay;
    long value = 0;
    for (const char* at = escdelay; *at != '\0'; ++at) {
        if (*at < '0' || *at > '9') return DefaultEscapeDelay;
        value = value * 10 + (*at - '0');
        // A minute is more than any link needs; beyond it is a mistake.
        if (value > 60000) return DefaultEscapeDelay;
    }
    return static_cast<int>(value);
}

}  // namespace platform

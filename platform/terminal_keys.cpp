/*
 * Turns raw terminal input into key events. ParseTerminalKeys walks the bytes once, deciding on
 * the first byte whether it has a control byte, a typed character or an ESC, and for sequences it
 * passes the number or final letter to TildeKey or LetterKey, which pick the scan code for the key
 * and its modifiers. Nothing is kept between calls: the returned count tells the caller which
 * bytes are used up, and the caller must offer the rest again with whatever arrives next.
 * EscapeDelay reads the waiting time, after which the parser can be called with flush set.
 */
#include "platform/terminal_keys.h"

#include "platform/cp437.h"
#include "platform/dos_keys.h"

namespace platform {

namespace {

enum class Key { None, Up, Down, Right, Left, Home, End, Ins, Del, PgUp, PgDn, F1 };

// Scan codes of the editing keys: plain, and with Ctrl.
struct EditingScans {
    std::uint8_t plain, ctrl;
};

// Keys without an entry give 0 for both codes; the callers in this file pass only keys from the
// table.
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
// The test for a modifier above 1 matters: a parameter of 0 would become -1 here, which has every
// bit set and would look like Shift, Alt and Ctrl together. Example: 6 is 1 + 5, so Shift and
// Ctrl.
bool HasAlt(int modifier) { return modifier > 1 && ((modifier - 1) & 2) != 0; }
bool HasShift(int modifier) { return modifier > 1 && ((modifier - 1) & 1) != 0; }

// Only Ctrl changes an editing key; with Shift or Alt it is reported as the plain key.
KeyEvent EditingKey(Key key, bool ctrl) {
    EditingScans scans = ScansOf(key);
    return Extended(ctrl ? scans.ctrl : scans.plain);
}

// Function key n (1..12) with its modifiers.
KeyEvent FunctionKey(int n, int modifier) {
    // F11 and F12 have scan codes apart from F1-F10. The two are neighbours, so each modifier
    // group lies 2 further on: Shift at base + 2, Ctrl at base + 4.
    if (n == 11 || n == 12) {
        std::uint8_t base = static_cast<std::uint8_t>(n == 11 ? ScanF11 : ScanF12);
        if (HasCtrl(modifier)) return Extended(static_cast<std::uint8_t>(base + 4));
        if (HasShift(modifier)) return Extended(static_cast<std::uint8_t>(base + 2));
        return Extended(base);
    }
    std::uint8_t offset = static_cast<std::uint8_t>(n - 1);
    // F1-F10 run consecutively within each group, so the offset is added to the group's first
    // code. When several modifiers are held, Alt wins over Ctrl and Ctrl over Shift.
    if (HasAlt(modifier)) return Extended(static_cast<std::uint8_t>(ScanAltF1 + offset));
    if (HasCtrl(modifier)) return Extended(static_cast<std::uint8_t>(ScanCtrlF1 + offset));
    if (HasShift(modifier)) return Extended(static_cast<std::uint8_t>(ScanShiftF1 + offset));
    return Extended(static_cast<std::uint8_t>(ScanF1 + offset));
}

// The number before "~" in ESC [ n ~ (VT220, xterm, PuTTY, rxvt, Linux).
bool TildeKey(int n, int modifier, KeyEvent& key) {
    // On an unknown number the function returns false and leaves the key untouched, so the caller
    // must test the result before using it.
    bool ctrl = HasCtrl(modifier);
    switch (n) {
    case 1: case 7: key = EditingKey(Key::Home, ctrl); return true;
    case 2: key = EditingKey(Key::Ins, ctrl); return true;
    case 3: key = EditingKey(Key::Del, ctrl); return true;
    case 4: case 8: key = EditingKey(Key::End, ctrl); return true;
    case 5: key = EditingKey(Key::PgUp, ctrl); return true;
    case 6: key = EditingKey(Key::PgDn, ctrl); return true;
    // The numbers skip 16 and 22, so the amount subtracted grows by one after each gap: 15 is F5
    // (15 - 10), 17 is F6 (17 - 11), 21 is F10 and 23 is F11 (23 - 12).
    case 11: case 12: case 13: case 14: case 15: key = FunctionKey(n - 10, modifier); return true;
    case 17: case 18: case 19: case 20: case 21: key = FunctionKey(n - 11, modifier); return true;
    case 23: case 24: key = FunctionKey(n - 12, modifier); return true;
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
    // Shift is already part of this sequence (back tab), so the modifier is not looked at.
    case 'Z': key = Extended(ScanShiftTab); return true;
    // rxvt: shifted arrows ESC [ a..d, Ctrl arrows ESC O a..d.
    case 'a': key = EditingKey(Key::Up, false); return true;
    case 'b': key = EditingKey(Key::Down, false); return true;
    case 'c': key = EditingKey(Key::Right, false); return true;
    case 'd': key = EditingKey(Key::Left, false); return true;
    default: return false;
    }
}

// Gives the scan code of a letter, or 0 for any other character. Scan codes follow the keyboard's
// rows, not the alphabet, so the code is the row's first scan plus the place in the row: "s" is
// second in the row that starts at 30, which gives 31. Capitals are folded first, so both cases
// give the same code.
std::uint8_t AltLetterScan(char c) {
    static const char* const rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
    static const std::uint8_t firstScan[] = {16, 30, 44};
    char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    for (int r = 0; r < 3; ++r)
        for (int i = 0; rows[r][i] != '\0'; ++i)
            if (rows[r][i] == lower) return static_cast<std::uint8_t>(firstScan[r] + i);
    return 0;
}

// What ReadCsi found after ESC [. The length counts from the byte after "[" through the final
// byte, so the caller adds 2 for the introducer. Parameters left out stay 0.
struct CsiSequence {
    std::size_t length = 0;  // 0: unfinished
    int params[4] = {0, 0, 0, 0};
    int count = 0;
    char final = 0;
};

// ESC [ then parameters (digits and ";"), then one final byte.
CsiSequence ReadCsi(std::string_view bytes, std::size_t start) {
    CsiSequence csi;
    std::size_t i = start;
    bool inParam = false;
    while (i < bytes.size()) {
        char c = bytes[i];
        if (c >= '0' && c <= '9') {
            // A parameter is counted at its first digit, or at a ";" that closes an empty one, so
            // positions hold when one is left out: in "1;5" and in ";5" the 5 is parameter 2. The
            // limit of 4 keeps the index inside the array.
            if (!inParam && csi.count < 4) ++csi.count;
            inParam = true;
            // No key has a number this long; it stays a number that matches none.
            int& param = csi.params[csi.count - 1];
            // The value stops growing once it reaches 100000, so it stays below 1000000 and cannot
            // overflow, however many digits come.
            if (param < 100000) param = param * 10 + (c - '0');
        } else if (c == ';') {
            if (!inParam && csi.count < 4) ++csi.count;
            inParam = false;
        } else if (static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) <= 0x3F) {
            // other parameter or intermediate bytes (private markers)
        } else {
            csi.final = c;
            csi.length = i + 1 - start;
            return csi;
        }
        ++i;
    }
    // The bytes ran out before a final byte; the length is still 0, which tells the caller to wait
    // or, on flush, to give up on the sequence.
    return csi;
}

bool IsControlCode(unsigned char code) { return code < 0x20 || code == 0x7F; }

// The length follows from the lead byte alone; the bytes after it are not examined here.
std::size_t Utf8Length(unsigned char lead) {
    if (lead >= 0xF0) return 4;
    if (lead >= 0xE0) return 3;
    if (lead >= 0xC0) return 2;
    return 1;
}

}  // namespace

std::size_t ParseTerminalKeys(std::string_view bytes, bool flush, std::vector<KeyEvent>& keys,
                              const ScreenCharset& typedIn) {
    // Each pass either uses up at least one byte or returns. An early return leaves i at the start
    // of the unfinished sequence, while the keys before it are already in the list, so the caller
    // must drop the returned number of bytes or those keys come twice.
    std::size_t i = 0;
    while (i < bytes.size()) {
        unsigned char b = static_cast<unsigned char>(bytes[i]);
        // Terminals differ in which of these two bytes the Backspace key sends, so both mean the
        // same key.
        if (b == 0x7F || b == 0x08) {
            keys.push_back(KeyBackspace);
            ++i;
            continue;
        }
        // In a single-byte set each byte is a whole character, so this must come before the UTF-8
        // branch, which would wait for more bytes. A code of 0 adds no key, but the byte is still
        // used up.
        if (b >= 0x80 && !typedIn.Utf8()) {
            unsigned char code = typedIn.Typed(b);
            if (code != 0) keys.push_back(Ordinary(IsControlCode(code) ? TypedControlGlyph : code));
            ++i;
            continue;
        }
        if (b >= 0x80) {
            std::size_t length = Utf8Length(b);
            if (i + length > bytes.size()) {
                if (!flush) return i;
                i = bytes.size();  // a broken character at the end
                continue;
            }
            // The mask keeps the lead byte's payload bits, and each following byte adds six. For
            // "♪", E2 99 AA: E2 gives 2, then 99h with 19h added, then 266Ah.
            char32_t c = length == 1 ? b : (b & (0x7F >> length));
            for (std::size_t k = 1; k < length; ++k) c = (c << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
            unsigned char code = UnicodeToCp437(c);
            // "♪" stands at 0Dh in code page 437; passed on as it is, it would act as Enter.
            if (code != 0) keys.push_back(Ordinary(IsControlCode(code) ? TypedControlGlyph : code));
            i += length;
            continue;
        }
        // The remaining bytes below 80h, control bytes such as Enter and Tab among them, go
        // through with their own value.
        if (b != 0x1B) {
            keys.push_back(Ordinary(b));
            ++i;
            continue;
        }
        // ESC: a sequence, Alt with a key, or the Esc key itself.
        if (i + 1 == bytes.size()) {
            if (!flush) return i;
            keys.push_back(KeyEsc);
            ++i;
            continue;
        }
        char next = bytes[i + 1];
        if (next == '[') {
            // This must come before ReadCsi, which would take the second "[" as the final byte and
            // leave the letter behind as typed text.
            if (i + 2 < bytes.size() && bytes[i + 2] == '[') {
                // Linux console: ESC [ [ A..E are F1..F5.
                if (i + 3 >= bytes.size()) {
                    if (!flush) return i;
                    // On flush only the ESC is used up; the bytes after it are then read again as
                    // ordinary input. The other unfinished sequences below do the same.
                    keys.push_back(KeyEsc);
                    ++i;
                    continue;
                }
                char f = bytes[i + 3];
                if (f >= 'A' && f <= 'E') keys.push_back(FunctionKey(f - 'A' + 1, 1));
                i += 4;
                continue;
            }
            CsiSequence csi = ReadCsi(bytes, i + 2);
            if (csi.length == 0) {
                if (!flush) return i;
                keys.push_back(KeyEsc);
                ++i;
                continue;
            }
            // The modifier is the second parameter, and 1 (none) when it is absent: ESC [ 1 ; 5 C
            // has 1 and 5, so it is Ctrl+Right.
            int modifier = csi.count >= 2 ? csi.params[1] : 1;
            KeyEvent key{};
            bool known = false;
            if (csi.final == '~') {
                known = TildeKey(csi.params[0], modifier, key);
            } else if (csi.final == '^' || csi.final == '@') {
                // rxvt: "^" with Ctrl, "@" with Ctrl+Shift.
                known = TildeKey(csi.params[0], 5, key);
            } else if (csi.final == '$') {
                known = TildeKey(csi.params[0], 2, key);
            } else {
                known = LetterKey(csi.final, modifier, key);
            }
            // An unknown sequence adds no key but is skipped whole, so its bytes don't turn up as
            // typed characters.
            if (known) keys.push_back(key);
            i += 2 + csi.length;
            continue;
        }
        if (next == 'O') {
            if (i + 2 >= bytes.size()) {
                if (!flush) return i;
                keys.push_back(KeyEsc);
                ++i;
                continue;
            }
            std::size_t at = i + 2;
            int modifier = 1;
            // xterm in some modes: ESC O 5 P for Ctrl+F1.
            if (bytes[at] >= '1' && bytes[at] <= '9' && at + 1 < bytes.size()) {
                modifier = bytes[at] - '0';
                ++at;
            }
            char f = bytes[at];
            KeyEvent key{};
            bool known = false;
            // These letters must be caught before LetterKey, which takes the same ones as rxvt's
            // shifted arrows and would lose the Ctrl.
            if (f >= 'a' && f <= 'd') {
                known = true;  // rxvt Ctrl+arrows
                key = EditingKey(f == 'a' ? Key::Up : f == 'b' ? Key::Down : f == 'c' ? Key::Right : Key::Left, true);
            } else if ((f == 'C' || f == 'D') && modifier == 1) {
                // PuTTY's Ctrl+Right and Ctrl+Left. The plain arrows never
                // come so: the cursor key mode is reset at start.
                known = true;
                key = EditingKey(f == 'C' ? Key::Right : Key::Left, true);
            } else if (f == 'M') {
                known = true;
                key = KeyEnter;
            } else if (f >= 'p' && f <= 'y') {
                known = true;  // keypad digits in application mode
                // The letters run in step with the digits: "p" is 0, "u" is 5 and "y" is 9.
                key = Ordinary(static_cast<std::uint8_t>('0' + (f - 'p')));
            } else {
                known = LetterKey(f, modifier, key);
            }
            if (known) keys.push_back(key);
            i = at + 1;
            continue;
        }
        // The first ESC is a key by itself and the second is left to start afresh, so ESC ESC [ A
        // gives Esc and then Up.
        if (next == 0x1B) {
            keys.push_back(KeyEsc);
            ++i;
            continue;
        }
        // ESC and a letter or digit: Alt with that key.
        std::uint8_t altScan = AltLetterScan(next);
        // The digit row's Alt codes run from 120 for "1" to 128 for "9"; "0" stands after "9" on
        // the keyboard and so has 129.
        if (altScan == 0 && next >= '1' && next <= '9') altScan = static_cast<std::uint8_t>(120 + (next - '1'));
        if (altScan == 0 && next == '0') altScan = 129;
        if (altScan != 0) {
            keys.push_back(Extended(altScan));
            i += 2;
            continue;
        }
        // No Alt combination is known for this byte, so ESC counts as the Esc key and the next
        // pass reads the byte by itself.
        keys.push_back(KeyEsc);
        ++i;
    }
    return i;
}

// Accepts decimal digits only: a sign, a blank or a unit anywhere in the text gives the default.
// "0" is a valid value and returns 0. The limit is checked after every digit, so the sum cannot
// overflow on a long string.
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

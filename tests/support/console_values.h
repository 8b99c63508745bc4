// How GoogleTest prints the console's small values, so that a table that
// compares whole keys or cursors says which fields differ.
#pragma once

#include "platform/console/console_backend.h"

#include <ostream>

namespace platform {

inline void PrintTo(const KeyEvent& key, std::ostream* os) {
    *os << "KeyEvent{code " << static_cast<int>(key.code) << ", scan " << static_cast<int>(key.scan) << "}";
}

inline void PrintTo(const CursorState& cursor, std::ostream* os) {
    *os << "CursorState{column " << cursor.column << ", row " << cursor.row
        << (cursor.visible ? ", visible" : ", hidden") << (cursor.underline ? ", underline}" : ", block}");
}

}  // namespace platform

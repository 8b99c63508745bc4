// F5 in any question: the DOS shell, and back to the same question.
#pragma once

namespace installer {

void ShellToDos();

}  // namespace installer

// Descriptors 0, 1 and 2 open before the program opens any file. Started with one of them
// closed, the next file opened would take its number, and the console's text would go into it.
#pragma once

namespace pc {

// Opens /dev/null in place of each of the three that is closed; the others stay as they are.
void openStandardStreams();

}  // namespace pc

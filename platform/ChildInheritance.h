// Keeps an open handle (a socket, a file) from the programs this process starts: a browser opened
// for a sign-in would otherwise hold the sign-in's listening port for as long as it runs.
#pragma once

namespace DVPlatform {

// False when the system refused.
bool KeepFromChildPrograms(int handle);

}  // namespace DVPlatform

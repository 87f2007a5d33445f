/* Does nothing: the start-up benchmark's floor for a static console exe. */
#include <windows.h>
int main(void) { ExitProcess(0); }

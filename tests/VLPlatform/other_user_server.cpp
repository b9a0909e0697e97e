// Starts the word-capture program as another user (nobody): what a program of someone else
// answering the client's activation looks like. Needs the rights to change user.
#include <unistd.h>

int main()
{
    if (::setgid(65534) != 0 || ::setuid(65534) != 0)
        return 126;
    char name[] = "VLPlatform";
    char flag[] = "-Embedding";
    char* argv[] = {name, flag, nullptr};
    ::execv(VLPLATFORM_PROGRAM, argv);
    return 127;
}

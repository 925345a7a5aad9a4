/* The least any "check" can do: find the home folder by the same rule, probe the privacy database
 * the same way, and print the same line. The baseline for check_bench. */

#include <fcntl.h>
#include <pwd.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

int main(void) {
    const char* home = getenv("HOME");
    if (home == NULL || home[0] != '/') {
        struct passwd* entry = getpwuid(getuid());
        home = entry != NULL && entry->pw_dir != NULL ? entry->pw_dir : "";
    }
    size_t length = strlen(home);
    while (length > 0 && home[length - 1] == '/') --length;
    static const char tail[] = "/Library/Application Support/com.apple.TCC/TCC.db";
    char path[4096];
    if (length + sizeof tail > sizeof path) return 1;
    memcpy(path, home, length);
    memcpy(path + length, tail, sizeof tail);
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd >= 0) close(fd);
    fputs(fd >= 0 ? "full-disk-access: yes\n" : "full-disk-access: no\n", stdout);
    fflush(stdout);
    return 0;
}

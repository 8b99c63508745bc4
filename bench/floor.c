/* The physical floor of the poster's job: list the ticket directory once
 * and read every ticket in it ("*.tic" in any letter case) to its end.
 *
 *   floor TICKET-DIRECTORY
 */
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <unistd.h>

static int IsTicket(const char *name) {
    size_t length = strlen(name);
    return length > 4 && strcasecmp(name + length - 4, ".tic") == 0;
}

static void ReadAll(int directory, const char *name) {
    char buffer[4096];
    int fd = openat(directory, name, O_RDONLY);
    if (fd < 0) return;
    while (read(fd, buffer, sizeof buffer) > 0) {
    }
    close(fd);
}

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: floor TICKET-DIRECTORY\n");
        return 64;
    }
    DIR *dir = opendir(argv[1]);
    if (dir == NULL) return 3;
    struct dirent *entry;
    while ((entry = readdir(dir)) != NULL)
        if (IsTicket(entry->d_name)) ReadAll(dirfd(dir), entry->d_name);
    closedir(dir);
    return 0;
}

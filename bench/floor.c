/* The physical floor of the poster's job: list the ticket directory once
 * and read every ticket in it ("*.tic" in any letter case) to its end; with
 * --files, also stat the received file that each ticket names on its File
 * line (one fstatat on the directory, the name taken in small letters as
 * the bench's nodes store it).
 *
 *   floor [--files] TICKET-DIRECTORY
 */
#include <ctype.h>
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

static int IsTicket(const char* name) {
    size_t length = strlen(name);
    return length > 4 && strcasecmp(name + length - 4, ".tic") == 0;
}

/* The name on the "File" line of a ticket's text, in small letters. */
static int FileLine(const char* text, size_t length, char* name, size_t room) {
    const char *line = text, *end = text + length;
    while (line < end) {
        const char* stop = line;
        while (stop < end && *stop != '\r' && *stop != '\n') ++stop;
        if (stop - line > 5 && strncasecmp(line, "File ", 5) == 0 && (size_t)(stop - line - 5) < room) {
            size_t i = 0;
            for (const char* c = line + 5; c < stop; ++c) name[i++] = (char)tolower((unsigned char)*c);
            name[i] = '\0';
            return 1;
        }
        line = stop;
        while (line < end && (*line == '\r' || *line == '\n')) ++line;
    }
    return 0;
}

static void ReadTicket(int directory, const char* name, int files) {
    char buffer[4096], received[256];
    size_t kept = 0;
    ssize_t got;
    int fd = openat(directory, name, O_RDONLY);
    if (fd < 0) return;
    while ((got = read(fd, buffer + kept, sizeof buffer - kept)) > 0)
        if (kept + (size_t)got < sizeof buffer) kept += (size_t)got;
    close(fd);
    struct stat st;
    if (files && FileLine(buffer, kept, received, sizeof received)) fstatat(directory, received, &st, 0);
}

int main(int argc, char** argv) {
    int files = argc == 3 && strcmp(argv[1], "--files") == 0;
    if (argc != 2 + files) {
        fprintf(stderr, "usage: floor [--files] TICKET-DIRECTORY\n");
        return 64;
    }
    DIR* dir = opendir(argv[1 + files]);
    if (dir == NULL) return 3;
    struct dirent* entry;
    while ((entry = readdir(dir)) != NULL)
        if (IsTicket(entry->d_name)) ReadTicket(dirfd(dir), entry->d_name, files);
    closedir(dir);
    return 0;
}

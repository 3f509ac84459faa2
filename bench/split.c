/*
 * The copy-speed reference for unpacking: cuts one concatenated file back
 * into separate files, creating their folders.
 *
 *   split [-b BYTES] [-k] <concatenation> <manifest> <dest dir>
 *
 * The manifest has one line per piece, in file order: "<size>\t<relative path>".
 * A piece whose path is "-" is skipped. Data is moved with plain read/write
 * through a buffer of BYTES bytes (default 1 MiB), or with -k inside the
 * system by a copy_file_range loop (no buffer; a system that cannot do it
 * is an error, not a silent fallback).
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static char *buf;
static size_t buf_size = 1 << 20;
static int in_kernel;

static void die(const char *what, const char *path) {
    fprintf(stderr, "split: %s %s: %s\n", what, path, strerror(errno));
    exit(1);
}

/* Creates every missing folder above the file path (the last element is the file). */
static void make_parents(char *path) {
    for (char *p = path + 1; *p; ++p) {
        if (*p != '/') continue;
        *p = '\0';
        if (mkdir(path, 0777) != 0 && errno != EEXIST) die("mkdir", path);
        *p = '/';
    }
}

static void copy_out(int in, long long size, const char *path) {
    int out = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (out < 0) die("open", path);
    while (in_kernel && size > 0) {
        size_t want = size < (1LL << 30) ? (size_t)size : (size_t)1 << 30;
        ssize_t moved = copy_file_range(in, NULL, out, NULL, want, 0);
        if (moved < 0 && errno == EINTR) continue;
        if (moved < 0) die("copy_file_range for", path);
        if (moved == 0) {
            errno = 0;
            die("copy_file_range (input ended) for", path);
        }
        size -= moved;
    }
    while (size > 0) {
        size_t want = size < (long long)buf_size ? (size_t)size : buf_size;
        ssize_t got = read(in, buf, want);
        if (got <= 0) die("read for", path);
        for (ssize_t done = 0; done < got;) {
            ssize_t put = write(out, buf + done, (size_t)(got - done));
            if (put < 0) die("write", path);
            done += put;
        }
        size -= got;
    }
    if (close(out) != 0) die("close", path);
}

int main(int argc, char **argv) {
    int arg = 1;
    for (; arg < argc && argv[arg][0] == '-'; ++arg) {
        if (strcmp(argv[arg], "-b") == 0 && arg + 1 < argc) {
            buf_size = strtoull(argv[++arg], NULL, 0);
        } else if (strcmp(argv[arg], "-k") == 0) {
            in_kernel = 1;
        } else {
            break;
        }
    }
    if (argc - arg != 3 || buf_size == 0) {
        fprintf(stderr, "usage: split [-b BYTES] [-k] <concatenation> <manifest> <dest dir>\n");
        return 2;
    }
    argv += arg - 1;
    if (!in_kernel) {
        buf = malloc(buf_size);
        if (!buf) die("malloc", "buffer");
    }
    int in = open(argv[1], O_RDONLY | O_CLOEXEC);
    if (in < 0) die("open", argv[1]);
    FILE *manifest = fopen(argv[2], "r");
    if (!manifest) die("open", argv[2]);

    char *line = NULL;
    size_t cap = 0;
    ssize_t len;
    char path[8192];
    char last_dir[8192] = "";
    while ((len = getline(&line, &cap, manifest)) > 0) {
        if (line[len - 1] == '\n') line[--len] = '\0';
        char *tab = strchr(line, '\t');
        if (!tab) continue;
        *tab = '\0';
        long long size = atoll(line);
        const char *rel = tab + 1;
        if (strcmp(rel, "-") == 0) {
            if (lseek(in, size, SEEK_CUR) < 0) die("seek", argv[1]);
            continue;
        }
        if (snprintf(path, sizeof path, "%s/%s", argv[3], rel) >= (int)sizeof path) {
            errno = ENAMETOOLONG;
            die("path", rel);
        }
        /* Files come grouped by folder: only create folders when the folder changes. */
        char *slash = strrchr(path, '/');
        size_t dir_len = (size_t)(slash - path);
        if (strlen(last_dir) != dir_len || strncmp(last_dir, path, dir_len) != 0) {
            make_parents(path);
            memcpy(last_dir, path, dir_len);
            last_dir[dir_len] = '\0';
        }
        copy_out(in, size, path);
    }
    free(line);
    fclose(manifest);
    close(in);
    free(buf);
    return 0;
}

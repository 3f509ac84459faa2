/*
 * The copy-speed reference for packing: concatenates the files of a pack
 * folder into one file, either walking the folder the way the packer does
 * or taking the files from a list.
 *
 *   concat [-b BYTES] [-B | -k] -o OUT --walk DIR [--first NAME]
 *   concat [-b BYTES] [-B | -k] -o OUT --list MANIFEST
 *
 * --walk visits DIR depth first, the entries of each folder in byte order of
 * their names, looks every entry up with lstat (links are not followed and
 * are left out, like devices, pipes and sockets) and takes the regular files
 * whose lower-cased extension is one the packer takes. --first NAME copies
 * DIR/NAME before the walk's files, as the packer puts its copy of pack.json
 * in front.
 *
 * --list takes the files from a manifest with one line per file, in order:
 * "<size>\t<path>".
 *
 * Every file is opened, read through one buffer of BYTES bytes (default
 * 1 MiB) and each read written out at once; a read that comes back short
 * once the size seen before is reached ends the file without another read.
 * With -B reads fill the buffer across files and it is written when full.
 * With -k each file is copied inside the system instead, by a
 * copy_file_range loop that stops once the size seen before is copied or at
 * a call that moves nothing (no buffer).
 */
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static const char *const kExts[] = {".png",          ".jpg",         ".webp", ".brimlow_wall",
                                    ".brimlow_tileset", ".brimlow_tags", ".json"};

static char *buf;
static size_t buf_size = 1 << 20;
static size_t fill; /* bytes waiting in buf (batch mode) */
static int batch;
static int in_kernel;
static int out = -1;
static unsigned long long files, bytes;

static void die(const char *what, const char *path) {
    fprintf(stderr, "concat: %s %s: %s\n", what, path, strerror(errno));
    exit(1);
}

static void write_all(const char *p, size_t n) {
    while (n > 0) {
        ssize_t put = write(out, p, n);
        if (put < 0) {
            if (errno == EINTR) continue;
            die("write", "output");
        }
        p += put;
        n -= (size_t)put;
    }
}

static void copy_file(const char *path, long long size) {
    int in = open(path, O_RDONLY | O_CLOEXEC);
    if (in < 0) die("open", path);
    long long done = 0;
    while (in_kernel && done < size) {
        ssize_t moved = copy_file_range(in, NULL, out, NULL, (size_t)(size - done), 0);
        if (moved < 0) {
            if (errno == EINTR) continue;
            die("copy_file_range", path);
        }
        if (moved == 0) break;
        done += moved;
    }
    while (!in_kernel) {
        size_t want = buf_size - fill;
        ssize_t got = read(in, buf + fill, want);
        if (got < 0) {
            if (errno == EINTR) continue;
            die("read", path);
        }
        if (got == 0) break;
        done += got;
        if (batch) {
            fill += (size_t)got;
            if (fill == buf_size) {
                write_all(buf, fill);
                fill = 0;
            }
        } else {
            write_all(buf, (size_t)got);
        }
        if ((size_t)got < want && done >= size) break;
    }
    if (close(in) != 0) die("close", path);
    files++;
    bytes += (unsigned long long)done;
}

static int wanted_ext(const char *name) {
    const char *dot = strrchr(name, '.');
    if (!dot) return 0;
    char lower[64];
    size_t n = strlen(dot);
    if (n >= sizeof lower) return 0;
    for (size_t i = 0; i <= n; ++i) {
        char c = dot[i];
        lower[i] = (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c;
    }
    for (size_t i = 0; i < sizeof kExts / sizeof kExts[0]; ++i) {
        if (strcmp(lower, kExts[i]) == 0) return 1;
    }
    return 0;
}

static int by_bytes(const void *a, const void *b) {
    return strcmp(*(char *const *)a, *(char *const *)b);
}

/* `path` holds the folder's path in a buffer of PATH_MAX bytes; it is
 * extended in place for each entry and restored before returning. */
static void walk(char *path, size_t len) {
    DIR *dir = opendir(path);
    if (!dir) die("opendir", path);
    char **names = NULL;
    size_t count = 0, cap = 0;
    struct dirent *e;
    errno = 0;
    while ((e = readdir(dir)) != NULL) {
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
        if (count == cap) {
            cap = cap ? cap * 2 : 64;
            names = realloc(names, cap * sizeof *names);
            if (!names) die("realloc", path);
        }
        names[count] = strdup(e->d_name);
        if (!names[count]) die("strdup", path);
        count++;
    }
    if (errno != 0) die("readdir", path);
    closedir(dir);
    qsort(names, count, sizeof *names, by_bytes);
    for (size_t i = 0; i < count; ++i) {
        size_t n = strlen(names[i]);
        if (len + 1 + n + 1 > PATH_MAX) {
            errno = ENAMETOOLONG;
            die("path", names[i]);
        }
        path[len] = '/';
        memcpy(path + len + 1, names[i], n + 1);
        struct stat st;
        if (lstat(path, &st) != 0) die("lstat", path);
        if (S_ISDIR(st.st_mode)) {
            walk(path, len + 1 + n);
        } else if (wanted_ext(names[i]) && S_ISREG(st.st_mode)) {
            copy_file(path, (long long)st.st_size);
        }
        free(names[i]);
    }
    path[len] = '\0';
    free(names);
}

static void usage(void) {
    fprintf(stderr,
            "usage: concat [-b BYTES] [-B | -k] -o OUT --walk DIR [--first NAME]\n"
            "       concat [-b BYTES] [-B | -k] -o OUT --list MANIFEST\n");
    exit(2);
}

int main(int argc, char **argv) {
    const char *out_path = NULL, *walk_dir = NULL, *first = NULL, *list = NULL;
    for (int i = 1; i < argc; ++i) {
        const char *a = argv[i];
        int more = i + 1 < argc;
        if (strcmp(a, "-b") == 0 && more) {
            buf_size = strtoull(argv[++i], NULL, 0);
        } else if (strcmp(a, "-B") == 0) {
            batch = 1;
        } else if (strcmp(a, "-k") == 0) {
            in_kernel = 1;
        } else if (strcmp(a, "-o") == 0 && more) {
            out_path = argv[++i];
        } else if (strcmp(a, "--walk") == 0 && more) {
            walk_dir = argv[++i];
        } else if (strcmp(a, "--first") == 0 && more) {
            first = argv[++i];
        } else if (strcmp(a, "--list") == 0 && more) {
            list = argv[++i];
        } else {
            usage();
        }
    }
    if (!out_path || (!walk_dir == !list) || (first && !walk_dir) || buf_size == 0 ||
        (batch && in_kernel))
        usage();
    buf = malloc(buf_size);
    if (!buf) die("malloc", "buffer");
    out = open(out_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (out < 0) die("open", out_path);

    if (walk_dir) {
        static char path[PATH_MAX];
        size_t len = strlen(walk_dir);
        while (len > 1 && walk_dir[len - 1] == '/') len--;
        if (len + 1 > PATH_MAX) {
            errno = ENAMETOOLONG;
            die("path", walk_dir);
        }
        memcpy(path, walk_dir, len);
        path[len] = '\0';
        if (first) {
            char first_path[PATH_MAX];
            if (snprintf(first_path, sizeof first_path, "%s/%s", path, first) >= (int)sizeof first_path) {
                errno = ENAMETOOLONG;
                die("path", first);
            }
            struct stat st;
            if (stat(first_path, &st) != 0) die("stat", first_path);
            copy_file(first_path, (long long)st.st_size);
        }
        walk(path, len);
    } else {
        FILE *m = fopen(list, "r");
        if (!m) die("open", list);
        char *line = NULL;
        size_t cap = 0;
        ssize_t n;
        while ((n = getline(&line, &cap, m)) > 0) {
            if (line[n - 1] == '\n') line[--n] = '\0';
            char *tab = strchr(line, '\t');
            if (!tab) continue;
            *tab = '\0';
            copy_file(tab + 1, atoll(line));
        }
        free(line);
        fclose(m);
    }
    if (fill > 0) write_all(buf, fill);
    if (close(out) != 0) die("close", out_path);
    printf("%llu files, %llu bytes\n", files, bytes);
    return 0;
}

/* The floor of a change, for scripts/bench: only the system calls that an Add,
 * Edit or Delete must make, with no work of its own between them. Run paired
 * with the door on the same files, it tells how far the door is from what the
 * disk and the kernel cost.
 *
 *   floor [steps] DIR
 *
 * Steps run in DIR in the order given, the read and its outputs last:
 *   --erase NAME          unlink NAME (a Delete's listing)
 *   --rename FROM TO      rename FROM over TO (the listings moved down)
 *   --listing NAME TEXT   write TEXT beside NAME, fdatasync, rename into place
 *   --index FROM TO       read Users.Idx whole, write it to Temp.Idx with the
 *                         first FROM replaced by TO, fdatasync, rename it over
 *                         Users.Idx (the index change)
 *   --read LIST           every file named in LIST (one name a line; the
 *                         list stands for the door's walk of the index)
 *                         opened, read to its end and closed, once each
 *   --stat LIST           in place of --read: every file named in LIST only
 *                         looked at (statx of its identity and change time),
 *                         as a cache of rendered blocks would check them
 *   --cache FILE          with --stat: FILE read whole once (the cache)
 *   --scan                the directory read to its end once, as a look-up of
 *                         a name in any case costs when no spelling is there
 *   --fstat               with --read: an fstat after every open, as the
 *                         door's rule that only regular files are read costs
 *   --time-fstat LIST     prints what an fstat after every open adds to
 *                         reading the files of LIST once (ns): the least of
 *                         five rounds each way, taken in turns in this process
 *   --output NAME SIZE    with --read: an output of SIZE bytes, written
 *                         beside NAME in 64 KiB writes spread over the reads
 *                         (as a one-pass writer fills it), fdatasync, renamed
 *                         into place, the directory flushed (fsync)
 *   --journal             the change's journal begun: Floor.jnl created with
 *                         one record, fdatasync, the directory flushed; it is
 *                         removed after the outputs, as the door's is
 *   --record              one more journal record written, fdatasync
 *   --sync-dir            the directory flushed (fsync), as after renames
 *
 * The durability calls are the door's own, taken from strace of its whole
 * changes (Add, Edit and Delete on pipes): the journal begun (fdatasync of
 * its first record, fsync of the directory); every new file (the listing,
 * Temp.Idx) fdatasynced and the directory flushed before the plan record,
 * which is fdatasynced; the renames (for a Delete two rounds, each ended by
 * a directory flush and, between them, a flushed record); then each output
 * fdatasynced, renamed and its directory flushed; the journal removed. The
 * door's derived cache of rendered blocks is written without a flush and is
 * not part of the floor.
 * Exits 0, or 1 with a message naming the failed call. */
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#define BLOCK (64 * 1024)
#define MAX_OUTPUTS 16

static void die(const char *call, const char *name) {
  fprintf(stderr, "floor: %s %s: %s\n", call, name, strerror(errno));
  exit(1);
}

static void write_all(int fd, const char *bytes, size_t size, const char *name) {
  while (size > 0) {
    ssize_t put = write(fd, bytes, size);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) die("write", name);
    bytes += put;
    size -= (size_t)put;
  }
}

/* The door's replacement: a new file beside the target, synced, renamed. */
static int begin_replace(const char *name, char *temp, size_t room) {
  snprintf(temp, room, "%s.new-XXXXXX", name);
  int fd = mkostemp(temp, O_CLOEXEC);
  if (fd < 0) die("mkostemp", name);
  return fd;
}

static void end_replace(int fd, const char *temp, const char *name) {
  if (fdatasync(fd) != 0) die("fdatasync", temp);
  if (close(fd) != 0) die("close", temp);
  if (rename(temp, name) != 0) die("rename", temp);
}

static void replace_with(const char *name, const char *bytes, size_t size) {
  char temp[4096];
  int fd = begin_replace(name, temp, sizeof temp);
  write_all(fd, bytes, size, temp);
  end_replace(fd, temp, name);
}

static int withFstat = 0;

static void sync_dir(void) {
  int fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) die("open", ".");
  if (fsync(fd) != 0) die("fsync", ".");
  close(fd);
}

static int journal = -1;

static void journal_record(void) {
  static const char record[64] = "floor journal record";
  write_all(journal, record, sizeof record, "Floor.jnl");
  if (fdatasync(journal) != 0) die("fdatasync", "Floor.jnl");
}

static void read_to_end(const char *name, char *block, size_t size) {
  int fd = open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) die("open", name);
  struct stat info;
  if (withFstat && fstat(fd, &info) != 0) die("fstat", name);
  for (;;) {
    ssize_t got = read(fd, block, size);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) die("read", name);
    if (got == 0) break;
  }
  close(fd);
}

static char *read_whole(const char *name, size_t *size) {
  int fd = open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) die("open", name);
  size_t used = 0, room = BLOCK;
  char *bytes = malloc(room);
  for (;;) {
    if (used == room) bytes = realloc(bytes, room *= 2);
    ssize_t got = read(fd, bytes + used, room - used);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) die("read", name);
    if (got == 0) break;
    used += (size_t)got;
  }
  close(fd);
  *size = used;
  return bytes;
}

static void change_index(const char *from, const char *to) {
  size_t size;
  char *index = read_whole("Users.Idx", &size);
  size_t fromSize = strlen(from), toSize = strlen(to);
  char *at = memmem(index, size, from, fromSize);
  if (at == NULL) {
    fprintf(stderr, "floor: Users.Idx holds no \"%s\"\n", from);
    exit(1);
  }
  /* Temp.Idx is the door's own name: written in place, synced, renamed. */
  int fd = open("Temp.Idx", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) die("open", "Temp.Idx");
  size_t before = (size_t)(at - index);
  write_all(fd, index, before, "Temp.Idx");
  write_all(fd, to, toSize, "Temp.Idx");
  write_all(fd, at + fromSize, size - before - fromSize, "Temp.Idx");
  if (fdatasync(fd) != 0) die("fdatasync", "Temp.Idx");
  if (close(fd) != 0) die("close", "Temp.Idx");
  if (rename("Temp.Idx", "Users.Idx") != 0) die("rename", "Temp.Idx");
  free(index);
}

struct output {
  const char *name;
  char temp[4096];
  int fd;
  size_t size, written, pending;
};

static void put(struct output *out, size_t bytes, const char *filler) {
  out->pending += bytes;
  while (out->pending >= BLOCK) {
    write_all(out->fd, filler, BLOCK, out->temp);
    out->pending -= BLOCK;
    out->written += BLOCK;
  }
}

static long long now_ns(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (long long)now.tv_sec * 1000000000 + now.tv_nsec;
}

static void time_fstat(const char *list) {
  size_t listSize;
  char *names = read_whole(list, &listSize);
  for (size_t i = 0; i < listSize; ++i) {
    if (names[i] == '\n') names[i] = '\0';
  }
  static char block[BLOCK];
  long long best[2] = {-1, -1};
  for (int round = 0; round < 10; ++round) {
    withFstat = round % 2;
    long long began = now_ns();
    for (const char *name = names; name < names + listSize; name += strlen(name) + 1) {
      read_to_end(name, block, sizeof block);
    }
    long long took = now_ns() - began;
    if (best[withFstat] < 0 || took < best[withFstat]) best[withFstat] = took;
  }
  printf("%lld\n", best[1] - best[0]);
  free(names);
}

static void read_listings(const char *list, int onlyStat, const char *cache,
                          struct output *outputs, int count) {
  size_t listSize;
  char *names = read_whole(list, &listSize);
  size_t files = 0;
  for (size_t i = 0; i < listSize; ++i) {
    if (names[i] == '\n') {
      names[i] = '\0';
      ++files;
    }
  }
  static char filler[BLOCK];
  memset(filler, '.', sizeof filler);
  for (int o = 0; o < count; ++o) {
    outputs[o].fd = begin_replace(outputs[o].name, outputs[o].temp, sizeof outputs[o].temp);
  }
  if (cache != NULL) {
    size_t cacheSize;
    free(read_whole(cache, &cacheSize));
  }
  static char block[BLOCK];
  const char *name = names;
  for (size_t n = 0; n < files; ++n, name += strlen(name) + 1) {
    if (onlyStat) {
      struct statx info;
      if (statx(AT_FDCWD, name, 0, STATX_INO | STATX_CTIME | STATX_SIZE, &info) != 0) {
        die("statx", name);
      }
    } else {
      read_to_end(name, block, sizeof block);
    }
    /* Each output grows by its share for every listing read. */
    for (int o = 0; o < count; ++o) {
      size_t upTo = outputs[o].size * (n + 1) / files;
      put(&outputs[o], upTo - outputs[o].written - outputs[o].pending, filler);
    }
  }
  for (int o = 0; o < count; ++o) {
    if (files == 0) put(&outputs[o], outputs[o].size, filler);
    write_all(outputs[o].fd, filler, outputs[o].pending, outputs[o].temp);
    end_replace(outputs[o].fd, outputs[o].temp, outputs[o].name);
    sync_dir();
  }
  free(names);
}

static void usage(void) {
  fprintf(stderr,
          "usage: floor [--journal] [--record] [--sync-dir] [--erase NAME]\n"
          "             [--rename FROM TO] [--listing NAME TEXT]\n"
          "             [--index FROM TO] [--read LIST | --stat LIST [--cache FILE]]\n"
          "             [--output NAME SIZE]... DIR\n");
  exit(64);
}

int main(int argc, char **argv) {
  if (argc < 2) usage();
  if (chdir(argv[argc - 1]) != 0) die("chdir", argv[argc - 1]);
  struct output outputs[MAX_OUTPUTS];
  int outputCount = 0;
  const char *list = NULL, *cache = NULL;
  int onlyStat = 0;
  /* Outputs belong to the read: gather them first. */
  for (int i = 1; i < argc - 1; ++i) {
    if (strcmp(argv[i], "--output") == 0 && i + 2 < argc - 1 && outputCount < MAX_OUTPUTS) {
      outputs[outputCount].name = argv[i + 1];
      outputs[outputCount].size = strtoull(argv[i + 2], NULL, 10);
      outputs[outputCount].written = outputs[outputCount].pending = 0;
      ++outputCount;
      i += 2;
    }
  }
  for (int i = 1; i < argc - 1; ++i) {
    const char *step = argv[i];
    int left = argc - 1 - i - 1;
    if (strcmp(step, "--erase") == 0 && left >= 1) {
      if (unlink(argv[++i]) != 0) die("unlink", argv[i]);
    } else if (strcmp(step, "--rename") == 0 && left >= 2) {
      if (rename(argv[i + 1], argv[i + 2]) != 0) die("rename", argv[i + 1]);
      i += 2;
    } else if (strcmp(step, "--listing") == 0 && left >= 2) {
      replace_with(argv[i + 1], argv[i + 2], strlen(argv[i + 2]));
      i += 2;
    } else if (strcmp(step, "--index") == 0 && left >= 2) {
      change_index(argv[i + 1], argv[i + 2]);
      i += 2;
    } else if (strcmp(step, "--read") == 0 && left >= 1) {
      list = argv[++i];
    } else if (strcmp(step, "--stat") == 0 && left >= 1) {
      list = argv[++i];
      onlyStat = 1;
    } else if (strcmp(step, "--scan") == 0) {
      DIR *dir = opendir(".");
      if (dir == NULL) die("opendir", ".");
      while (readdir(dir) != NULL) {
      }
      closedir(dir);
    } else if (strcmp(step, "--time-fstat") == 0 && left >= 1) {
      time_fstat(argv[++i]);
    } else if (strcmp(step, "--fstat") == 0) {
      withFstat = 1;
    } else if (strcmp(step, "--cache") == 0 && left >= 1) {
      cache = argv[++i];
    } else if (strcmp(step, "--output") == 0 && left >= 2) {
      i += 2;
    } else if (strcmp(step, "--journal") == 0) {
      journal = open("Floor.jnl", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (journal < 0) die("open", "Floor.jnl");
      journal_record();
      sync_dir();
    } else if (strcmp(step, "--record") == 0 && journal >= 0) {
      journal_record();
    } else if (strcmp(step, "--sync-dir") == 0) {
      sync_dir();
    } else {
      usage();
    }
  }
  if (list != NULL) read_listings(list, onlyStat, cache, outputs, outputCount);
  if (journal >= 0) {
    close(journal);
    if (unlink("Floor.jnl") != 0) die("unlink", "Floor.jnl");
  }
  return 0;
}

/* Watches the X screen for the first painted splash: polls the whole root window every few
 * milliseconds (through shared memory, so a poll costs a copy and a scan) until enough pixels of
 * one colour are on it, then prints the wall clock of the poll that saw them and ends. The same
 * watcher serves both sides of a start-up pair, so the span ends at the same event on both: the
 * splash mark's lime reaching the screen at full strength (the card's fade-in draws it blended
 * into the background at first, which does not count).
 *
 * Usage: pixel_watch <rrggbb> <tolerance per channel> <pixels> [limit in seconds]
 * Prints "ready" after the first poll (the screen must not show the colour yet: else "present"
 * and exit 3), then "seen <epoch milliseconds>" (exit 0), or "timeout" (exit 1). */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <time.h>

static double now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_REALTIME, &t);
  return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

static int near(unsigned value, unsigned target, unsigned tolerance) {
  return value + tolerance >= target && value <= target + tolerance;
}

/* Pixels of the colour on the image (32 bits per pixel, as a 24-bit screen is held). */
static long count_colour(XImage* image, unsigned r, unsigned g, unsigned b, unsigned tolerance, long enough) {
  long found = 0;
  for (int y = 0; y < image->height; ++y) {
    const unsigned* row = (const unsigned*)(image->data + (long)y * image->bytes_per_line);
    for (int x = 0; x < image->width; ++x) {
      unsigned p = row[x];
      if (near((p >> 16) & 0xff, r, tolerance) && near((p >> 8) & 0xff, g, tolerance) && near(p & 0xff, b, tolerance) &&
          ++found >= enough)
        return found;
    }
  }
  return found;
}

int main(int argc, char** argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: %s <rrggbb> <tolerance> <pixels> [limit s]\n", argv[0]);
    return 2;
  }
  unsigned long colour = strtoul(argv[1], NULL, 16);
  unsigned r = (colour >> 16) & 0xff, g = (colour >> 8) & 0xff, b = colour & 0xff;
  unsigned tolerance = (unsigned)atoi(argv[2]);
  long enough = atol(argv[3]);
  double limit_ms = (argc > 4 ? atof(argv[4]) : 60) * 1000;

  Display* display = XOpenDisplay(NULL);
  if (!display || !XShmQueryExtension(display)) {
    fprintf(stderr, "pixel_watch: no display with shared memory images\n");
    return 2;
  }
  int screen = DefaultScreen(display);
  Window root = RootWindow(display, screen);
  XShmSegmentInfo segment;
  XImage* image = XShmCreateImage(display, DefaultVisual(display, screen), DefaultDepth(display, screen), ZPixmap, NULL,
                                  &segment, DisplayWidth(display, screen), DisplayHeight(display, screen));
  if (!image || image->bits_per_pixel != 32) {
    fprintf(stderr, "pixel_watch: needs a screen of 32 bits per pixel\n");
    return 2;
  }
  segment.shmid = shmget(IPC_PRIVATE, (size_t)image->bytes_per_line * image->height, IPC_CREAT | 0600);
  segment.shmaddr = image->data = shmat(segment.shmid, NULL, 0);
  segment.readOnly = False;
  XShmAttach(display, &segment);
  XSync(display, False);
  shmctl(segment.shmid, IPC_RMID, NULL); /* freed when both sides have detached */

  const struct timespec pause = {0, 2 * 1000 * 1000};
  double started = now_ms();
  int code = 1;
  for (int poll = 0;; ++poll) {
    double at = now_ms();
    XShmGetImage(display, root, image, 0, 0, AllPlanes);
    if (count_colour(image, r, g, b, tolerance, enough) >= enough) {
      if (poll == 0) {
        printf("present\n");
        code = 3;
      } else {
        /* The poll began before the pixels were read: the middle of the poll is the estimate. */
        printf("seen %.1f\n", (at + now_ms()) / 2);
        code = 0;
      }
      break;
    }
    if (poll == 0) printf("ready\n");
    fflush(stdout);
    if (at - started > limit_ms) {
      printf("timeout\n");
      break;
    }
    nanosleep(&pause, NULL);
  }
  fflush(stdout);
  XShmDetach(display, &segment);
  shmdt(segment.shmaddr);
  XCloseDisplay(display);
  return code;
}

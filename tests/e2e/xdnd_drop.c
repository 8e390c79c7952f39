// Drops a URI list onto a window of a process the way a file manager does, over the X drag and
// drop protocol (XDND version 5), with no pointer or input device needed:
//   xdnd_drop <pid> <uri-list>
// The target is the largest mapped window of that process that takes drops. Prints what the
// target answered and exits 0 when it finished the drop having accepted it.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/select.h>
#include <sys/time.h>

// The connection used by the helpers below. main opens it and then interns the atoms, which has to
// happen before find_target, since the property lookups there depend on them.
static Display* dpy;
static Atom a_aware, a_enter, a_position, a_status, a_drop, a_leave, a_finished, a_selection, a_copy, a_uri_list,
    a_targets, a_pid;

// Returns 0 when the window has no readable process id, so such a window never matches a real pid.
static unsigned long window_pid(Window w) {
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = NULL;
  unsigned long pid = 0;
  // Xlib hands back format 32 items as C longs, even where a long has 64 bits, so the value is
  // read as an unsigned long and not as a 32-bit integer.
  if (XGetWindowProperty(dpy, w, a_pid, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) == Success &&
      data && count == 1 && format == 32)
    pid = *(unsigned long*)data;
  if (data) XFree(data);
  return pid;
}

static int takes_drops(Window w) {
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = NULL;
  // The call also succeeds for a property that does not exist and then reports type None, so the
  // return value alone would make every window look like a drop target.
  int aware = XGetWindowProperty(dpy, w, a_aware, 0, 1, False, AnyPropertyType, &type, &format, &count, &after, &data) ==
                  Success &&
              type != None;
  if (data) XFree(data);
  return aware;
}

// Considers the direct children of the root window. x and y are written only when a window is
// chosen, as the drop point in root coordinates.
static Window find_target(unsigned long pid, int* x, int* y) {
  Window root = DefaultRootWindow(dpy), parent, *children = NULL, best = None;
  unsigned int n = 0;
  long best_area = 0;
  XQueryTree(dpy, root, &root, &parent, &children, &n);
  for (unsigned int i = 0; i < n; i++) {
    XWindowAttributes attrs;
    if (!XGetWindowAttributes(dpy, children[i], &attrs) || attrs.map_state != IsViewable) continue;
    if (window_pid(children[i]) != pid || !takes_drops(children[i])) continue;
    // Widened before multiplying, so the product is computed as a long.
    long area = (long)attrs.width * attrs.height;
    if (area > best_area) {
      best_area = area;
      best = children[i];
      Window ignored;
      // Drop positions are sent in root coordinates, so the window's centre is translated: an
      // 800x600 window whose corner is at (100, 50) gives (500, 350).
      XTranslateCoordinates(dpy, children[i], root, attrs.width / 2, attrs.height / 2, x, y, &ignored);
    }
  }
  if (children) XFree(children);
  return best;
}

static void send_message(Window target, Atom type, long l0, long l1, long l2, long l3, long l4) {
  XEvent e;
  memset(&e, 0, sizeof e);
  e.xclient.type = ClientMessage;
  e.xclient.window = target;
  e.xclient.message_type = type;
  e.xclient.format = 32;
  e.xclient.data.l[0] = l0;
  e.xclient.data.l[1] = l1;
  e.xclient.data.l[2] = l2;
  e.xclient.data.l[3] = l3;
  e.xclient.data.l[4] = l4;
  // With an empty event mask the server delivers the event to the client that created the target
  // window. The flush matters because no reply is awaited that would push the request out.
  XSendEvent(dpy, target, False, NoEventMask, &e);
  XFlush(dpy);
}

// The next event within the time left (milliseconds), or 0 when the time ran out.
static int next_event(XEvent* e, long* ms_left) {
  // XPending comes first because events Xlib has already read from the socket sit in its own
  // queue, where select cannot see them.
  while (!XPending(dpy)) {
    if (*ms_left <= 0) return 0;
    int fd = ConnectionNumber(dpy);
    fd_set fds;
    FD_ZERO(&fds);
    FD_SET(fd, &fds);
    struct timeval wait = {0, 50000};
    // Each pass takes 50 ms off the caller's budget even if select returns sooner, so a budget of
    // 10000 allows at most 200 passes over all calls together.
    select(fd + 1, &fds, NULL, NULL, &wait);
    *ms_left -= 50;
  }
  XNextEvent(dpy, e);
  return 1;
}

static void answer_request(XSelectionRequestEvent* r, const char* uris) {
  XEvent reply;
  memset(&reply, 0, sizeof reply);
  reply.xselection.type = SelectionNotify;
  reply.xselection.requestor = r->requestor;
  reply.xselection.selection = r->selection;
  reply.xselection.target = r->target;
  reply.xselection.time = r->time;
  // Older requestors may leave the property as None; the convention is then to use the target atom
  // as the property name.
  Atom property = r->property != None ? r->property : r->target;
  // None tells the requestor that the conversion was refused. It stays so unless a branch below
  // has stored the data, which must be in place before the notification goes out.
  reply.xselection.property = None;
  if (r->target == a_uri_list) {
    XChangeProperty(dpy, r->requestor, property, a_uri_list, 8, PropModeReplace, (const unsigned char*)uris,
                    (int)strlen(uris));
    reply.xselection.property = property;
  } else if (r->target == a_targets) {
    // Format 32 data is passed as an array of C longs, which an Atom array already is.
    Atom list[2] = {a_targets, a_uri_list};
    XChangeProperty(dpy, r->requestor, property, XA_ATOM, 32, PropModeReplace, (const unsigned char*)list, 2);
    reply.xselection.property = property;
  }
  XSendEvent(dpy, r->requestor, False, NoEventMask, &reply);
  XFlush(dpy);
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: xdnd_drop <pid> <uri-list>\n");
    return 2;
  }
  unsigned long pid = strtoul(argv[1], NULL, 10);
  const char* uris = argv[2];
  dpy = XOpenDisplay(NULL);
  if (!dpy) {
    fprintf(stderr, "xdnd_drop: no display\n");
    return 2;
  }
  a_aware = XInternAtom(dpy, "XdndAware", False);
  a_enter = XInternAtom(dpy, "XdndEnter", False);
  a_position = XInternAtom(dpy, "XdndPosition", False);
  a_status = XInternAtom(dpy, "XdndStatus", False);
  a_drop = XInternAtom(dpy, "XdndDrop", False);
  a_leave = XInternAtom(dpy, "XdndLeave", False);
  a_finished = XInternAtom(dpy, "XdndFinished", False);
  a_selection = XInternAtom(dpy, "XdndSelection", False);
  a_copy = XInternAtom(dpy, "XdndActionCopy", False);
  a_uri_list = XInternAtom(dpy, "text/uri-list", False);
  a_targets = XInternAtom(dpy, "TARGETS", False);
  a_pid = XInternAtom(dpy, "_NET_WM_PID", False);

  int x = 0, y = 0;
  Window target = find_target(pid, &x, &y);
  if (target == None) {
    fprintf(stderr, "xdnd_drop: no window of process %lu takes drops\n", pid);
    return 3;
  }

  // Our window: the drag's source and the selection's owner. A property change gives a server
  // time stamp for both.
  Window source = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
  // Must come before the property change: without this mask no PropertyNotify would arrive, and
  // the loop below would wait forever for its time stamp.
  XSelectInput(dpy, source, PropertyChangeMask);
  XChangeProperty(dpy, source, XA_WM_NAME, XA_STRING, 8, PropModeReplace, (const unsigned char*)"xdnd_drop", 9);
  XEvent e;
  Time now = CurrentTime;
  for (;;) {
    XNextEvent(dpy, &e);
    if (e.type == PropertyNotify) {
      now = e.xproperty.time;
      break;
    }
  }
  // Ownership is taken before the drag is announced, because the target may ask for the data as
  // soon as it hears of it.
  XSetSelectionOwner(dpy, a_selection, source, now);

  // The top byte carries protocol version 5. The lowest bit is left clear, meaning that the types
  // offered fit in this message, here just the URI list.
  send_message(target, a_enter, (long)source, 5L << 24, (long)a_uri_list, 0, 0);
  // The position packs x into the high 16 bits and y into the low ones: (500, 350) becomes 500 *
  // 65536 + 350 = 32768350.
  send_message(target, a_position, (long)source, 0, ((long)x << 16) | (y & 0xffff), (long)now, (long)a_copy);

  long ms_left = 10000;
  int accepted = 0, status_seen = 0, finished = 0, success = 0;
  // Selection requests are answered whenever they arrive, as the target may read the data before
  // or after the drop. Only the first status counts, so the drop is sent at most once.
  while (!finished && next_event(&e, &ms_left)) {
    if (e.type == SelectionRequest) {
      answer_request(&e.xselectionrequest, uris);
    } else if (e.type == ClientMessage && e.xclient.message_type == a_status && !status_seen) {
      status_seen = 1;
      accepted = (e.xclient.data.l[1] & 1) != 0;
      if (!accepted) break;
      send_message(target, a_drop, (long)source, 0, (long)now, 0, 0);
    } else if (e.type == ClientMessage && e.xclient.message_type == a_finished) {
      finished = 1;
      success = (e.xclient.data.l[1] & 1) != 0;
    }
  }
  // Without a drop the target would still think a drag is over it, so a refusal or a missing
  // status is closed with a leave message. After a drop, none is sent.
  if (!status_seen || !accepted) send_message(target, a_leave, (long)source, 0, 0, 0, 0);
  printf("status=%s accepted=%d finished=%d success=%d\n", status_seen ? "seen" : "none", accepted, finished, success);
  XCloseDisplay(dpy);
  // 1 covers a refusal, a timeout and a drop reported as unsuccessful; 2 and 3 are used above for
  // failures before the drag starts.
  return finished && success ? 0 : 1;
}

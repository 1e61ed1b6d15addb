/*
    Keeps the X errors of the plug-in's own connection to the X server away from
    the host's X error handler.

    Xlib has one error handler per process, and in a plug-in the framework installs
    none of its own: every error on its connection reaches the host's handler, and
    GTK's (Ardour's, for one) ends the process on any error. Such errors come with
    no fault of the plug-in's: its window is a child of a window of the host's, and
    when the host destroys that window, the plug-in's window goes with it, so every
    request already on its way or made before the plug-in learns of it (a repaint,
    a property read, the walk up the window tree, the plug-in destroying its own
    window) fails with BadWindow or BadDrawable. Windows of other clients (the
    host's, the window manager's frames) can go at any time in the same way.

    The process's handlers form a chain that nobody can see: each handler put in
    front keeps the one it replaced and passes on the errors it does not take. Ours
    are links of that chain, a handler function with the handler it replaced, each
    taking the errors of the framework's connection and passing every other error
    on. The shield puts a link in front while the framework's connection is open;
    a trap puts one in front for its lifetime, and counts the errors it takes.
    Another copy of the plug-in (another install, another edition) is another
    library with links of its own, which take only its own connection's errors.

    What keeps the chain sound, whatever else the host, other plug-ins and other
    copies of this one put in front or take away:
    - A link passes errors on to the handler it replaced when it was put in front,
      and nothing else, for as long as the library is loaded.
    - A link is taken out of the chain only when it is found in front (nothing
      then holds it). Found behind another handler, which may pass errors on to
      it, it stays in the chain for good, passing errors on, and is never put in
      front again (it would then pass errors on to a handler that calls it back):
      a new link goes in front instead. The library is then kept loaded until
      the process ends, since that handler may call it at any time.
    - The library is kept loaded as soon as one of its links is seen behind
      another handler, at the latest when the framework shuts down, and never
      from the library's own unload, when the C library unmaps it anyway.

    A link counts the errors of the plug-in's connection that no trap was waiting
    for (the framework's own requests on windows the host destroyed), and writes
    each to the log in a debug build, so that a fault of the plug-in's own
    requests does not go unseen.

    Message thread only (the links run on whatever thread Xlib reports an error).
*/
#pragma once

namespace quoril::editor
{

/** Puts the shield in front of the process's X error handler, once while the
    framework's connection is open; later calls do nothing. The plug-in's window
    calls it as it is made. The framework withdraws it when it shuts down,
    synchronising its connection first, so that the errors of its last requests
    still meet the shield. */
void shieldTheHostFromOurXErrors();

/** Whether the shield is in place. */
bool isXErrorShieldInPlace();

/** For requests on windows that other clients own, made on the framework's
    connection while it lives: its own link is in front for its lifetime (also of
    the shield, or of a handler put in front of the shield since), taking and
    counting the connection's errors and passing every other error on. It
    synchronises the connection on entry and exit, so that the errors reported
    inside it are those of the requests made inside it. A trap made while another
    lives shares its count. */
class ScopedXErrorTrap
{
public:
    ScopedXErrorTrap();
    ~ScopedXErrorTrap();

    /** True when no request on the connection failed since the trap was made or
        since the last call (it synchronises first); false without a connection. */
    bool noErrors();

    ScopedXErrorTrap (const ScopedXErrorTrap&) = delete;
    ScopedXErrorTrap& operator= (const ScopedXErrorTrap&) = delete;

private:
    void* display = nullptr;
    bool outermost = false;
};

} // namespace quoril::editor

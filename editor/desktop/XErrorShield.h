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

    The shield is a handler put in front of the host's while the plug-in's module
    is loaded: it takes the errors of the framework's connection, whose requests
    report their failure through their results wherever the plug-in relies on them,
    and passes every other error, of the host's connections, to the handler it
    replaced. It is withdrawn when the framework shuts down (before the host may
    unload the module): its connection is synchronised first, so that the errors of
    its last requests still meet the shield, and the replaced handler is put back
    when the shield is still the process's handler. When something has put its own
    handler in front since, the shield stays where it is in that chain, passing
    everything on, and keeps the module loaded, since that handler may still call
    it.

    The trap is for the requests on windows of other clients: for its lifetime its
    own handler is in front (also of the shield, or of a handler put in front of
    the shield since), taking and counting the connection's errors and passing
    every other error on; it synchronises the connection on entry and exit, so
    that the errors reported inside it are those of the requests made inside it.

    Message thread only.
*/
#pragma once

namespace quoril::editor
{

/** Puts the shield in front of the process's X error handler, once while the
    framework's connection is open; later calls do nothing. The plug-in's window
    calls it as it is made. */
void shieldTheHostFromOurXErrors();

/** Whether the shield is in place. */
bool isXErrorShieldInPlace();

/** For requests on windows that other clients own, made on the framework's
    connection while it lives. A trap made while another lives shares its count. */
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
    bool installedItsOwnHandler = false;
};

} // namespace quoril::editor

/*
    Keeping the plug-in's shared library mapped after the host closes it, for code
    of ours that may still run then (threads that outlive the unload, a function of
    ours that other code still holds a pointer to).
*/
#pragma once

namespace quoril
{

/** Keeps the library that holds this code loaded until the process ends: a
    reference of its own that is never released, on a library marked never to be
    unloaded. Changes nothing in a program that links this code (the tests). Safe
    to call more than once. Too late once the host is closing the library (from
    its static objects' destructors): the C library unmaps it anyway (glibc 2.36
    returns a handle and unmaps it all the same), so call it while the library
    is in use, as soon as something may need it later. */
void keepThisLibraryLoaded();

} // namespace quoril

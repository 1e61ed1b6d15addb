#include "LibraryLifetime.h"

#include <juce_core/juce_core.h>

namespace quoril
{

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
 #include <dlfcn.h>
#endif

void keepThisLibraryLoaded()
{
   #if JUCE_LINUX || JUCE_BSD || JUCE_MAC
    static const char anchor = 0;
    Dl_info info {};

    // The library that holds the anchor (in a program that links this code, the
    // program itself, which stays anyway).
    if (dladdr (&anchor, &info) != 0 && info.dli_fname != nullptr)
        juce::ignoreUnused (dlopen (info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE));
   #else
    #error "keeping the plug-in's library loaded is not done on this platform"
   #endif
}

} // namespace quoril

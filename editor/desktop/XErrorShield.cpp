// The framework's X declarations (its display connection, its dynamically loaded
// Xlib functions) are needed here.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "XErrorShield.h"
#include "LibraryLifetime.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <mutex>
#include <thread>
#include <utility>

namespace quoril::editor
{

#if JUCE_LINUX || JUCE_BSD
namespace
{
    using juce::X11Symbols;
    using juce::XWindowSystem;
    using juce::XWindowSystemUtilities::ScopedXLock;

    //==========================================================================
    // Read by the links on whatever thread Xlib reports an error.

    /** The framework's connection while the shield is in place, and while a trap lives. */
    std::atomic<::Display*> shieldedDisplay { nullptr };
    std::atomic<::Display*> trappedDisplay { nullptr };
    std::atomic<int> trappedErrors { 0 };

    /** The errors of the framework's connection that no trap was waiting for. */
    std::atomic<int> errorsTakenByTheShield { 0 };

    void noteTakenByTheShield (const XErrorEvent& error)
    {
        const auto count = ++errorsTakenByTheShield;

       #if JUCE_DEBUG
        juce::Logger::writeToLog ("X error of the plug-in's connection taken by the shield (" + juce::String (count)
                                  + " so far): error " + juce::String ((int) error.error_code) + ", request "
                                  + juce::String ((int) error.request_code) + "." + juce::String ((int) error.minor_code)
                                  + ", resource 0x" + juce::String::toHexString ((juce::int64) error.resourceid)
                                  + ", serial " + juce::String ((juce::int64) error.serial));
       #else
        juce::ignoreUnused (count, error);
       #endif
    }

    /** A handler of ours in the process's chain, with the handler it replaced. */
    struct Link
    {
        /** Null only while the link is being put in front. */
        std::atomic<XErrorHandler> next { nullptr };
    };

    // A link left behind another handler is never used again, so a few are kept.
    constexpr size_t numLinks = 16;
    std::array<Link, numLinks> links;

    int takeOrPassOn (const Link& link, ::Display* display, XErrorEvent* error)
    {
        if (display != nullptr && display == trappedDisplay.load())
        {
            ++trappedErrors;
            return 0;
        }

        if (display != nullptr && display == shieldedDisplay.load())
        {
            noteTakenByTheShield (*error);
            return 0;
        }

        // An error that another thread raised between the link going in front and
        // the link learning the handler it replaced (the store right after the
        // swap, in putLinkInFront) waits here for that store.
        auto next = link.next.load();

        while (next == nullptr)
        {
            std::this_thread::yield();
            next = link.next.load();
        }

        return next (display, error);
    }

    template <size_t index>
    int linkHandler (::Display* display, XErrorEvent* error)
    {
        return takeOrPassOn (links[index], display, error);
    }

    template <size_t... indices>
    constexpr std::array<XErrorHandler, sizeof... (indices)> makeLinkHandlers (std::index_sequence<indices...>)
    {
        return { { &linkHandler<indices>... } };
    }

    constexpr auto linkHandlers = makeLinkHandlers (std::make_index_sequence<numLinks>());

    //==========================================================================
    // Where the links are, changed by the shield and the traps (the framework may
    // shut down on another thread than its message thread).

    enum class Place { out, inChain, leftBehind };

    struct Chain
    {
        std::mutex lock;
        std::array<Place, numLinks> places {};
        int shieldsLink = -1;
        int trapsLink = -1;
        int trapDepth = 0;
        bool libraryKept = false;
    } chain;

    /** Set while the library's static objects are destroyed. */
    bool libraryClosing = false;

    void keepTheLibraryLoaded()
    {
        if (! chain.libraryKept)
            keepThisLibraryLoaded();

        chain.libraryKept = true;
    }

    /** Puts a link that is out of the chain in front of the handler in force; -1
        when every link has been left behind. */
    int putLinkInFront()
    {
        for (size_t i = 0; i < numLinks; ++i)
        {
            if (chain.places[i] != Place::out)
                continue;

            // Xlib swaps handlers under a lock of its own (with threads initialised)
            // but reads the one in force without it when it reports an error: the
            // link is in force from the swap on, and takeOrPassOn holds an error
            // raised on another thread before the next store until it is made.
            links[i].next = nullptr;
            links[i].next = X11Symbols::getInstance()->xSetErrorHandler (linkHandlers[i]);
            chain.places[i] = Place::inChain;
            return (int) i;
        }

        // Those left behind still take the connection's errors when they reach them.
        DBG ("Every X error handler link of the plug-in has been left behind another handler");
        return -1;
    }

    /** Takes a link out of the chain when it is in front. Otherwise something put
        in front since may pass errors on to it: that goes back in front, and the
        link stays where it is for good, passing errors on, with the library kept
        loaded (except when the library is being closed, too late for that). */
    void takeLinkOut (int index)
    {
        auto* symbols = X11Symbols::getInstance();
        const auto inFront = symbols->xSetErrorHandler (links[(size_t) index].next.load());

        // A thread that read the link as the handler in force just before the swap
        // still calls it: it passes the error on as before.
        if (inFront == linkHandlers[(size_t) index])
        {
            chain.places[(size_t) index] = Place::out;
            return;
        }

        // Until the next swap, the handlers in front of the link and the link are
        // skipped: an error another thread raises in that instant goes straight to
        // the handler the link replaced (a host's error still reaches the host's
        // handler, once), and a handler another thread puts in front in that
        // instant drops out of the chain. Xlib has no swap that happens only while
        // a given handler is in force.
        symbols->xSetErrorHandler (inFront);
        chain.places[(size_t) index] = Place::leftBehind;

        if (libraryClosing)
        {
            DBG ("The library is closing with an X error handler link behind another handler");
            return;
        }

        keepTheLibraryLoaded();
    }

    /** Sends the connection's requests and waits for their errors, which its
        handler then takes. */
    void synchronise (::Display* display)
    {
        const ScopedXLock lock;
        X11Symbols::getInstance()->xSync (display, False);
    }

    /** Made after the framework's window system, so that it goes before it when the
        framework shuts down, while the connection is still open. */
    class XErrorShield final : public juce::DeletedAtShutdown
    {
    public:
        XErrorShield()
        {
            auto* windowSystem = XWindowSystem::getInstanceWithoutCreating();
            display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;

            if (display == nullptr)
                return;

            const std::lock_guard<std::mutex> guard (chain.lock);
            shieldedDisplay = display;
            chain.shieldsLink = putLinkInFront();
        }

        ~XErrorShield() override
        {
            if (display != nullptr)
                withdraw();

            clearSingletonInstance();
        }

        bool isInPlace() const { return display != nullptr; }

        JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (XErrorShield)

    private:
        void withdraw()
        {
            synchronise (display);

            const std::lock_guard<std::mutex> guard (chain.lock);

            if (chain.shieldsLink >= 0)
                takeLinkOut (chain.shieldsLink);

            // Links left in the chain pass everything on from now.
            chain.shieldsLink = -1;
            shieldedDisplay = nullptr;
            display = nullptr;
        }

        ::Display* display = nullptr;
    };

    JUCE_IMPLEMENT_SINGLETON (XErrorShield)

    /** A host that unloads the module while it still holds an instance (the
        framework never shut down) would leave the shield's link in the chain. It
        comes out when it is in front. Behind another handler it stays: the library
        is still loaded only when a trap saw that handler in front of the shield
        before (keeping it from here is too late), and the framework's message
        thread would run on in unmapped code anyway. */
    struct WithdrawnAtUnload
    {
        ~WithdrawnAtUnload()
        {
            libraryClosing = true;
            delete XErrorShield::getInstanceWithoutCreating();
        }
    } withdrawnAtUnload;
} // namespace

void shieldTheHostFromOurXErrors()
{
    // The window system first, so that the shield is made after it.
    if (XWindowSystem::getInstance()->getDisplay() != nullptr)
        XErrorShield::getInstance();
}

bool isXErrorShieldInPlace()
{
    auto* shield = XErrorShield::getInstanceWithoutCreating();
    return shield != nullptr && shield->isInPlace();
}

ScopedXErrorTrap::ScopedXErrorTrap()
{
    auto* windowSystem = XWindowSystem::getInstanceWithoutCreating();
    auto* connection = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;

    if (connection == nullptr)
        return;

    display = connection;
    synchronise (connection);

    const std::lock_guard<std::mutex> guard (chain.lock);

    // An outer trap already takes this connection's errors, in front.
    if (chain.trapDepth++ > 0)
        return;

    outermost = true;
    trappedErrors = 0;
    trappedDisplay = connection;
    chain.trapsLink = putLinkInFront();

    // Something was put in front of the shield's link since, and may pass errors
    // on to it until the process ends: the library stays from now on.
    if (chain.trapsLink >= 0 && chain.shieldsLink >= 0
        && links[(size_t) chain.trapsLink].next.load() != linkHandlers[(size_t) chain.shieldsLink])
        keepTheLibraryLoaded();
}

ScopedXErrorTrap::~ScopedXErrorTrap()
{
    if (display == nullptr)
        return;

    synchronise (static_cast<::Display*> (display));

    const std::lock_guard<std::mutex> guard (chain.lock);
    --chain.trapDepth;

    if (! outermost)
        return;

    if (chain.trapsLink >= 0)
        takeLinkOut (chain.trapsLink);

    chain.trapsLink = -1;
    trappedDisplay = nullptr;
}

bool ScopedXErrorTrap::noErrors()
{
    if (display == nullptr)
        return false;

    synchronise (static_cast<::Display*> (display));
    return trappedErrors.exchange (0) == 0;
}

#else

void shieldTheHostFromOurXErrors() {}
bool isXErrorShieldInPlace() { return false; }
ScopedXErrorTrap::ScopedXErrorTrap() = default;
ScopedXErrorTrap::~ScopedXErrorTrap() = default;
bool ScopedXErrorTrap::noErrors() { return false; }

#endif

} // namespace quoril::editor

// The framework's X declarations (its display connection, its dynamically loaded
// Xlib functions) are needed here.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "XErrorShield.h"
#include "LibraryLifetime.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

namespace quoril::editor
{

#if JUCE_LINUX || JUCE_BSD
namespace
{
    using juce::X11Symbols;
    using juce::XWindowSystem;
    using juce::XWindowSystemUtilities::ScopedXLock;

    // Read by the handlers on whatever thread Xlib reports an error.
    std::atomic<::Display*> shieldedDisplay { nullptr };
    std::atomic<XErrorHandler> replacedByShield { nullptr };
    std::atomic<::Display*> trappedDisplay { nullptr };
    std::atomic<XErrorHandler> replacedByTrap { nullptr };
    std::atomic<int> trappedErrors { 0 };

    int passOn (XErrorHandler next, ::Display* display, XErrorEvent* error)
    {
        return next != nullptr ? next (display, error) : 0;
    }

    int shieldHandler (::Display* display, XErrorEvent* error)
    {
        if (display != nullptr && display == shieldedDisplay.load())
            return 0;

        return passOn (replacedByShield.load(), display, error);
    }

    int trapHandler (::Display* display, XErrorEvent* error)
    {
        if (display != nullptr && display == trappedDisplay.load())
        {
            ++trappedErrors;
            return 0;
        }

        return passOn (replacedByTrap.load(), display, error);
    }

    /** Puts back the handler that ours replaced when ours is still in front.
        Otherwise the handler in front stays there, and as it may pass errors on
        to ours, our code stays loaded. */
    void putBackUnlessReplaced (XErrorHandler ours, XErrorHandler replaced)
    {
        auto* symbols = X11Symbols::getInstance();
        const auto inFront = symbols->xSetErrorHandler (replaced);

        if (inFront != ours)
        {
            symbols->xSetErrorHandler (inFront);
            keepThisLibraryLoaded();
        }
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

            shieldedDisplay = display;
            replacedByShield = X11Symbols::getInstance()->xSetErrorHandler (shieldHandler);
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

            // Left in a chain, the shield passes everything on from now.
            putBackUnlessReplaced (shieldHandler, replacedByShield.load());
            shieldedDisplay = nullptr;
            display = nullptr;
        }

        ::Display* display = nullptr;
    };

    JUCE_IMPLEMENT_SINGLETON (XErrorShield)

    /** A host that unloads the module without the framework having shut down
        (its last component still held) would leave the shield's code behind in
        the process's handler. */
    struct WithdrawnAtUnload
    {
        ~WithdrawnAtUnload() { delete XErrorShield::getInstanceWithoutCreating(); }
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

    // An outer trap in front already counts this connection's errors: it stays.
    auto* symbols = X11Symbols::getInstance();
    const auto inFront = symbols->xSetErrorHandler (trapHandler);

    if (inFront == trapHandler)
        return;

    trappedDisplay = connection;
    trappedErrors = 0;
    replacedByTrap = inFront;
    installedItsOwnHandler = true;
}

ScopedXErrorTrap::~ScopedXErrorTrap()
{
    if (display == nullptr)
        return;

    synchronise (static_cast<::Display*> (display));

    if (! installedItsOwnHandler)
        return;

    // Left in a chain, the trap passes everything on from now.
    putBackUnlessReplaced (trapHandler, replacedByTrap.load());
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

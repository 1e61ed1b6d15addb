#include "OpenMenus.h"

namespace quoril::editor
{

namespace
{
    /** Never shown; deleting it ends the menu it stands for, which then reports 0. */
    class MenuStandIn : public juce::Component
    {
    public:
        ~MenuStandIn() override
        {
            if (auto* window = menu.getComponent())
            {
                // Escape ends a menu as a user would: its open sub-menus close at
                // once, it hides and reports 0 (a menu that has ended ignores it).
                window->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));

                // The framework deletes the window a moment later; until then it must
                // not hold on to a look-and-feel that may go first.
                if (auto* stillThere = menu.getComponent())
                    stillThere->setLookAndFeel (nullptr);
            }
        }

        juce::Component::SafePointer<juce::Component> menu;
    };
} // namespace

void showMenuClosingWithOwner (juce::PopupMenu menu, juce::Component& target, juce::Component& owner,
                               OpenWindowList& openWindows, std::function<void (int)> handler)
{
    auto* modal = juce::ModalComponentManager::getInstance();
    const int modalBefore = modal->getNumModalComponents();

    auto* standIn = new MenuStandIn();
    juce::Component::SafePointer<juce::Component> standInRef (standIn);
    juce::Component::SafePointer<juce::Component> ownerRef (&owner);

    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&target).withDeletionCheck (owner),
                        [standInRef, ownerRef, handler = std::move (handler)] (int result)
                        {
                            delete standInRef.getComponent();

                            if (ownerRef != nullptr)
                                handler (result);
                        });

    // The menu's window is the newest modal component from the moment it is shown
    // until it ends. Without a window the callback is dropped unused.
    if (modal->getNumModalComponents() <= modalBefore)
    {
        delete standIn;
        return;
    }

    standIn->menu = modal->getModalComponent (0);
    openWindows.removeIf ([] (const auto& window) { return window == nullptr; });
    openWindows.add (standIn);
}

} // namespace quoril::editor

#pragma once
// Fills the selling screen's registry (pos_hooks) with the views that the other screen modules
// provide: the price and quick dialogs, the back-office panels, the setup wizard. Called once
// before the first PosScreen is built, by start-up and by the screenshot tool; the screen tests
// call it where they want the real views. Calling it again does no harm.
void registerScreens();

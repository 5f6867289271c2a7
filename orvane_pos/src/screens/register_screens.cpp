#include "screens/register_screens.h"

#include "screens/management_panels/module_host.h"
#include "screens/pos_screen/pos_hooks.h"
#include "screens/pos_screen/selling_dialogs.h"
#include "screens/setup_wizard/setup_wizard.h"

// Each screen module offers one register function of its own and is called from here, so the
// selling screen never depends on the modules that it opens.
void registerScreens() {
  registerSellingDialogs();
  registerSetupWizard();
  registerManagementPanels();
}

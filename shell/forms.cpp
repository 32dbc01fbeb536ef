#include "shell/forms.h"

#include "shell/login.h"
#include "shell/main_window.h"
#include "shell/program.h"
#include "shift/journal.h"

namespace shell {

bool createForms()
{
    new TForm1();
    if (programEnded())
        return false;
    Form23->show();
    if (programEnded())
        return false;

    // The rest in the fixed order.
    new TForm45();
    return !programEnded();
}

} // namespace shell

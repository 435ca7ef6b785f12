// The program's entry point.
#include "TarnelApp.h"

wxIMPLEMENT_APP(tarnel::CTarnelApp);

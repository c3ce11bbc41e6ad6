#include "vesk_gui/startup.h"

int main(int argc, char* argv[]) { return run_application(argc, argv); }

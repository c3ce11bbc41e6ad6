/*
 * Entry point that returns run_application's exit code.
 */
#include "vesk_gui/shell/startup.h"

int main(int argc, char* argv[]) { return run_application(argc, argv); }

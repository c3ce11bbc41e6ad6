#pragma once

// Runs the application: logging, language, font, settings, windows, wiring, theme, event loop.
// Returns the process's exit code.
int run_application(int argc, char** argv);

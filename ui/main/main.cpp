/*
 * Passes the command line to runProgram, whose result becomes the exit code.
 */
#include "ui/Application.h"

int main(int argc, char *argv[])
{
    return torvane::runProgram(argc, argv);
}

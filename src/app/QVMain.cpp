// The entry of the main program.

#include "app/QVProgram.h"

int main(int argc, char **argv)
{
    return runQuorvexProgram(argc, argv);
}

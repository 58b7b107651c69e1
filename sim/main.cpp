// avrdude-sim: the stand-in for avrdude that Velmora's demo and tests run as
// avrdude.exe. It answers Velmora's command lines from a simulated board.
#include <iostream>
#include <string>
#include <vector>

#include "sim/SimBoard.h"

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    return velmora::sim::RunSimTool(args, std::cerr, std::cout);
}

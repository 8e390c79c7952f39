#include "program/run.hpp"

int main(int argc, char** argv) { return tarvoni::program::run(std::vector<std::string>(argv, argv + argc)); }

// velmor: the desktop client.
#include "VelmorApp.h"

DUvevOvizOzi theApp;

int main(int argc, char** argv)
{
    return AfxWinMain(argc, argv);
}

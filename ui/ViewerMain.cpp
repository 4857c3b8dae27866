// The program's entry: the one application object and the framework's main.
#include "ViewerApp.h"

CViewerApp theApp;

int main(int argc, char** argv) { return AfxWinMain(argc, argv); }

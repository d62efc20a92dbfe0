#include "shell/GMApplication.h"

int main(int argc, char *argv[])
{
    GMApplication application(argc, argv);
    return application.run();
}

/*
 * Selects the media backend before the application object is built, then runs it.
 */
#include "shell/GMApplication.h"
#include "shell/MediaBackendFunctions.h"

int main(int argc, char *argv[])
{
    GMSelectMediaBackend();
    GMApplication application(argc, argv);
    return application.run();
}

// Start-up of the desktop program; filled in with the application object.
int main()
{
    return 0;
}

// Compiles the test programs' precompiled headers with their flags; never run.
int main()
{
    return 0;
}

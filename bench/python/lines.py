# 800,000 lines written to a text file, then read back and counted.
def main():
    with open("lines.txt", "w") as f:
        for _ in range(800000):
            f.write("a line of text for the stream workload\r\n")
    n = 0
    with open("lines.txt") as f:
        for _ in f:
            n += 1
    print(n)

main()

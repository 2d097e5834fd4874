def main():
    line = "The quick brown fox jumps over the lazy dog; pack my box with five dozen jugs ok"
    n = 0
    for _ in range(400000):
        n += line.find("dozen") + 1
        m = line[10:30]
        t = line[:line.find(";")] if ";" in line else line
        u = line.upper()
    print(n, len(line), m, len(t), u.find("DOZEN") + 1)

main()
